// Dialog templates: a dialog's caption, size, font and controls, in dialog units, as a table.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace fw {

enum class ControlKind {
    Static,    // text label
    Picture,   // bitmap, icon or frame; also a surface the program draws into
    GroupBox,  // frame with a title
    Button,    // push button
    DefButton, // push button that is the default
    CheckBox,  // automatic check box
    Radio,     // automatic radio button; a radio with the Group style starts a new group
    Edit,      // single-line edit (or multi-line with the Multiline style)
    ComboList, // drop-down list: choose an item, no typing
    ComboEdit, // drop-down combo with an edit field
    ListBox,   // list box
    Tab,       // tab strip
    Custom,    // made by the dialog's CreateCustomControl

    // Controls that hold a value or a table (framework/grid.h, framework/value_controls.h).
    Grid,           // grid of texts with a fixed heading row and column
    DateTimePicker, // date and time; the text is the custom display format (empty: the default)
    Spin,           // up-down control; its buddy is the edit just before it in the template
    Slider,         // horizontal slider (track bar), range 0 to 100 at first
    Progress,       // progress bar, range 0 to 100 at first
};

enum ControlStyle : unsigned {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    Group = 1u << 2,        // starts a group (radio groups run from one Group control to the next)
    Sorted = 1u << 3,       // combo and list boxes keep their items sorted
    MultiSel = 1u << 4,     // list box: every click toggles an item
    ExtendedSel = 1u << 5,  // list box: shift/ctrl selection of several items
    ReadOnly = 1u << 6,     // edit
    Multiline = 1u << 7,    // edit
    VScroll = 1u << 8,      // edit, list
    Center = 1u << 9,       // static text centred
    Right = 1u << 10,       // static text or edit right-aligned
    Border = 1u << 11,      // thin border
    Sunken = 1u << 12,      // sunken edge
    NoWrap = 1u << 13,      // static text on one line
    CenterImage = 1u << 14, // picture: image centred
    Flat = 1u << 15,        // button drawn flat
    Number = 1u << 16,      // edit: a user can type digits only
};

struct ControlSpec {
    ControlSpec() = default;
    ControlSpec(int id_, ControlKind kind_, QString text_, int x_, int y_, int cx_, int cy_,
                unsigned style_ = 0, QStringList items_ = {}, int resource_ = 0)
        : id(id_), kind(kind_), text(std::move(text_)), x(x_), y(y_), cx(cx_), cy(cy_), style(style_),
          items(std::move(items_)), resource(resource_) {}

    int id = -1; // -1 for controls the program never addresses
    ControlKind kind = ControlKind::Static;
    QString text;                     // caption; for pictures the resource name is given in `resource`
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    unsigned style = 0;
    QStringList items; // initial items of combo and list boxes
    int resource = 0;  // bitmap or icon resource of a picture
};

struct MenuItemSpec {
    int id = 0; // 0 is a separator
    QString text;
};

struct PopupSpec {
    QString title;
    std::vector<MenuItemSpec> items;
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    int cx = 0, cy = 0; // dialog units
    QString fontFace = QStringLiteral("MS Shell Dlg");
    int fontPoints = 8;
    std::vector<ControlSpec> controls;
    std::vector<PopupSpec> menu; // empty: no menu bar
};

} // namespace fw
