// Internal to the framework: what the parts of the dialog base (framework/dialog*.cpp) share.
#pragma once

class QObject;

namespace fw {

class ModalDriver;

namespace internal {

// Carries the id of a control, menu item or toolbar button on its Qt object.
inline constexpr const char* kIdProperty = "fwControlId";

// The id a control, menu item or toolbar button carries; 0 when it carries none.
int ControlIdOf(const QObject* o);

// The modal driver installed last and still alive, or nullptr.
ModalDriver* ActiveModalDriver();

} // namespace internal
} // namespace fw
