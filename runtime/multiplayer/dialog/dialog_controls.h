// The controls of the runtime's dialogs (labels, buttons, an edit field, a list box and a
// drop-down list) as plain records, with hit tests and their drawing in the classic
// raised-and-sunken look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarsk {

class DialogWindow;

struct ControlRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct Label {
    ControlRect rect;
    std::string text;
};

struct Button {
    ControlRect rect;
    std::string caption;
    bool enabled = true;
    bool pressed = false;  // the mouse went down on it and is still held
};

struct EditField {
    ControlRect rect;
    std::string text;  // Windows-1252 bytes
    bool enabled = true;
    size_t limit = 1024;
};

struct ListBox {
    ControlRect rect;
    std::vector<std::string> items;
    int32_t selected = -1;
    int32_t top = 0;  // first row shown
    bool enabled = true;
    // The row under y (window coordinates), or -1.
    int32_t rowAt(int32_t y, int32_t rowHeight) const;
    int32_t visibleRows(int32_t rowHeight) const;
    void scroll(int32_t rows, int32_t rowHeight);
};

struct DropDown {
    ControlRect rect;
    std::vector<std::string> items;
    int32_t selected = 0;
    bool open = false;
    // The list shown below the field while open.
    ControlRect popup(int32_t rowHeight) const;
};

// Paints the whole window in the dialog face colour.
void drawDialogFace(DialogWindow& window);
void drawLabel(DialogWindow& window, const Label& label);
void drawButton(DialogWindow& window, const Button& button);
void drawEditField(DialogWindow& window, const EditField& field);
void drawListBox(DialogWindow& window, const ListBox& list);
// The closed field; the popup, when open, with drawDropDownPopup after everything else.
void drawDropDown(DialogWindow& window, const DropDown& dropDown);
void drawDropDownPopup(DialogWindow& window, const DropDown& dropDown);
// A raised panel with a title bar, drawn over the dialog; the bar and the edge above it
// take panelTitleBarHeight pixels.
int32_t panelTitleBarHeight(int32_t fontHeight);
void drawPanel(DialogWindow& window, const ControlRect& rect, const std::string& title);

}  // namespace tarsk
