// The program's own pictures: its icon, the graph background, the zero markers and the toolbar
// images, drawn here and registered by number at start.
#pragma once

#include <QIcon>
#include <QPixmap>

// Registers every picture of the program with the framework; safe to call more than once.
void RegisterAppResources();

// The program icon drawn at `size` pixels.
QPixmap ProgramIconPixmap(int size);
// The toolbar image of a toolbar command.
QIcon ToolbarIcon(int commandId);
