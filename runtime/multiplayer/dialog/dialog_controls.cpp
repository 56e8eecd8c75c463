// Drawing and hit tests of the dialog controls (see dialog_controls.h).
#include "runtime/multiplayer/dialog/dialog_controls.h"

#include <algorithm>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/multiplayer/dialog/dialog_window.h"

namespace tarsk {
namespace {

constexpr uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040, kBlack = 0x000000;
constexpr uint32_t kFieldBackground = 0xFFFFFF, kText = 0x000000, kGreyText = 0x808080;
constexpr uint32_t kSelection = 0x0A246A, kSelectedText = 0xFFFFFF;
constexpr int32_t kTextInset = 3;
constexpr int32_t kArrowButtonWidth = 16;
constexpr int32_t kPanelEdge = 3;

void fill(gxCanvas& canvas, const ControlRect& rect, uint32_t argb) {
    canvas.setInk(argb);
    // `true` fills the rectangle rather than outlining it.
    canvas.drawRect(rect.x, rect.y, rect.width, rect.height, true);
}

// Two-pixel edges: top and left in the first colours, bottom and right in the second.
void bevel(gxCanvas& canvas, const ControlRect& r, uint32_t outerTopLeft, uint32_t outerBottomRight,
           uint32_t innerTopLeft, uint32_t innerBottomRight) {
    // right and bottom are the last pixels inside. For example, x 10 with width 20 gives right 29.
    int32_t right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    canvas.setInk(outerTopLeft);
    // The top and left edges stop one pixel short, so the bottom-right colour owns the corners.
    canvas.drawLine(r.x, r.y, right - 1, r.y);
    canvas.drawLine(r.x, r.y, r.x, bottom - 1);
    canvas.setInk(outerBottomRight);
    canvas.drawLine(r.x, bottom, right, bottom);
    canvas.drawLine(right, r.y, right, bottom);
    canvas.setInk(innerTopLeft);
    // The inner ring lies one pixel inside the outer ring and uses the other pair of colours.
    canvas.drawLine(r.x + 1, r.y + 1, right - 2, r.y + 1);
    canvas.drawLine(r.x + 1, r.y + 1, r.x + 1, bottom - 2);
    canvas.setInk(innerBottomRight);
    canvas.drawLine(r.x + 1, bottom - 1, right - 1, bottom - 1);
    canvas.drawLine(right - 1, r.y + 1, right - 1, bottom - 1);
}

// raised puts the light edge top-left and black bottom-right; sunken swaps them, with a darker
// inner ring.
void raised(gxCanvas& canvas, const ControlRect& r) { bevel(canvas, r, kLight, kBlack, kFace, kShadow); }
void sunken(gxCanvas& canvas, const ControlRect& r) { bevel(canvas, r, kShadow, kLight, kDark, kFace); }

// Shrinks the rectangle by `by` on every side. For example, inside(r, 2) of width 20 gives width
// 16.
ControlRect inside(const ControlRect& r, int32_t by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

// Text clipped to the rectangle, vertically centred in it.
void textIn(DialogWindow& window, const ControlRect& r, int32_t x, const std::string& text, uint32_t argb) {
    gxCanvas& canvas = window.canvas();
    canvas.clipTo(r.x, r.y, r.width, r.height);
    // For example, a row height of 20 with a font height of 14 puts the text 3 pixels down.
    window.drawText(x, r.y + (r.height - window.fontHeight()) / 2, text, argb);
    // The clip is put back to the whole canvas, so callers never restore it themselves.
    canvas.clipTo(0, 0, canvas.width(), canvas.height());
}

void rows(DialogWindow& window, const ControlRect& area, const std::vector<std::string>& items, int32_t top,
          int32_t selected, bool enabled) {
    int32_t rowHeight = window.fontHeight();
    for (int32_t i = top; i < int32_t(items.size()); ++i) {
        ControlRect row{area.x, area.y + (i - top) * rowHeight, area.width, rowHeight};
        // Stops before a row that would cross the area's bottom, so partial rows are never drawn.
        if (row.y + row.height > area.y + area.height) break;
        // The selection highlight appears only when the control is enabled; a disabled control
        // draws every row in grey.
        bool chosen = enabled && i == selected;
        if (chosen) fill(window.canvas(), row, kSelection);
        textIn(window, row, row.x + 2, items[i], chosen ? kSelectedText : enabled ? kText : kGreyText);
    }
}

void downArrow(gxCanvas& canvas, int32_t centreX, int32_t centreY) {
    canvas.setInk(kBlack);
    // Four lines that narrow by one pixel on each side (7, 5, 3 and 1 pixels wide) form a triangle
    // pointing down.
    for (int32_t i = 0; i < 4; ++i) canvas.drawLine(centreX - 3 + i, centreY - 1 + i, centreX + 3 - i, centreY - 1 + i);
}

}  // namespace

// The 4 pixels are the two-pixel border at top and bottom. The result is at least 1. For example,
// height 100 with rows of 14 gives 6.
int32_t ListBox::visibleRows(int32_t rowHeight) const { return std::max(1, (rect.height - 4) / rowHeight); }

int32_t ListBox::rowAt(int32_t y, int32_t rowHeight) const {
    // y is measured from the inner top, below the border. For example, rect.y 50, y 80, rowHeight
    // 14 and top 3 give row 3 + 28/14 = 5.
    int32_t row = top + (y - rect.y - 2) / rowHeight;
    // Returns -1 above the rows, below the visible rows, or past the last item.
    if (y < rect.y + 2 || row - top >= visibleRows(rowHeight) || row >= int32_t(items.size())) return -1;
    return row;
}

void ListBox::scroll(int32_t rows, int32_t rowHeight) {
    // The largest top that still fills the last page. For example, 10 items with 6 visible allow
    // tops from 0 to 4.
    int32_t last = std::max(0, int32_t(items.size()) - visibleRows(rowHeight));
    top = std::clamp(top + rows, 0, last);
}

ControlRect DropDown::popup(int32_t rowHeight) const {
    // Opens just below the control, tall enough for every item plus a 1-pixel border above and
    // below.
    return {rect.x, rect.y + rect.height, rect.width, int32_t(items.size()) * rowHeight + 2};
}

void drawDialogFace(DialogWindow& window) {
    gxCanvas& canvas = window.canvas();
    fill(canvas, {0, 0, canvas.width(), canvas.height()}, kFace);
}

void drawLabel(DialogWindow& window, const Label& label) {
    window.drawText(label.rect.x, label.rect.y, label.text, kText);
}

void drawButton(DialogWindow& window, const Button& button) {
    gxCanvas& canvas = window.canvas();
    const ControlRect& r = button.rect;
    fill(canvas, r, kFace);
    // When pressed, the button gets a black outer ring and a shadow inner ring instead of the
    // raised bevel.
    if (button.pressed) bevel(canvas, r, kBlack, kBlack, kShadow, kFace);
    else raised(canvas, r);
    // A pressed caption moves 1 pixel right and down.
    int32_t shift = button.pressed ? 1 : 0;
    int32_t x = r.x + (r.width - window.textWidth(button.caption)) / 2 + shift;
    ControlRect textArea{r.x + 2, r.y + 2 + shift, r.width - 4, r.height - 4};
    // A disabled caption draws a light copy one pixel down and to the right, under the grey text.
    if (!button.enabled) textIn(window, {textArea.x + 1, textArea.y + 1, textArea.width, textArea.height}, x + 1,
                                button.caption, kLight);
    textIn(window, textArea, x, button.caption, button.enabled ? kText : kGreyText);
}

void drawEditField(DialogWindow& window, const EditField& field) {
    gxCanvas& canvas = window.canvas();
    fill(canvas, field.rect, field.enabled ? kFieldBackground : kFace);
    sunken(canvas, field.rect);
    ControlRect area = inside(field.rect, 2);
    // The end of a text longer than the field stays in sight, with the caret after it.
    int32_t x = area.x + 1;
    // Text width plus 2 pixels for the caret, against the inner width; when positive, the text
    // shifts left by exactly the overflow.
    int32_t overflow = window.textWidth(field.text) + 2 - (area.width - 2);
    if (overflow > 0) x -= overflow;
    textIn(window, area, x, field.text, field.enabled ? kText : kGreyText);
    // The caret is drawn only on an enabled field, right after the text's end.
    if (field.enabled) {
        int32_t caretX = x + window.textWidth(field.text);
        canvas.setInk(kBlack);
        canvas.drawLine(caretX, area.y + 1, caretX, area.y + area.height - 2);
    }
}

void drawListBox(DialogWindow& window, const ListBox& list) {
    gxCanvas& canvas = window.canvas();
    fill(canvas, list.rect, kFieldBackground);
    sunken(canvas, list.rect);
    rows(window, inside(list.rect, 2), list.items, list.top, list.selected, list.enabled);
}

void drawDropDown(DialogWindow& window, const DropDown& dropDown) {
    gxCanvas& canvas = window.canvas();
    const ControlRect& r = dropDown.rect;
    fill(canvas, r, kFieldBackground);
    sunken(canvas, r);
    // The arrow button sits at the right, inside the 2-pixel border.
    ControlRect arrow{r.x + r.width - 2 - kArrowButtonWidth, r.y + 2, kArrowButtonWidth, r.height - 4};
    fill(canvas, arrow, kFace);
    raised(canvas, arrow);
    downArrow(canvas, arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
    // A selection out of range, such as -1, leaves the field empty.
    if (dropDown.selected >= 0 && dropDown.selected < int32_t(dropDown.items.size()))
        textIn(window, {r.x + 2, r.y + 2, arrow.x - r.x - 2, r.height - 4}, r.x + 4, dropDown.items[dropDown.selected],
               kText);
}

void drawDropDownPopup(DialogWindow& window, const DropDown& dropDown) {
    if (!dropDown.open) return;
    gxCanvas& canvas = window.canvas();
    ControlRect popup = dropDown.popup(window.fontHeight());
    fill(canvas, popup, kFieldBackground);
    canvas.setInk(kBlack);
    canvas.drawRect(popup.x, popup.y, popup.width, popup.height, false);
    // Popup rows always start at item 0 and use enabled colours.
    rows(window, inside(popup, 1), dropDown.items, 0, dropDown.selected, true);
}

// For example, a font height of 14 gives 3 + 14 + 4 = 21.
int32_t panelTitleBarHeight(int32_t fontHeight) { return kPanelEdge + fontHeight + 4; }

void drawPanel(DialogWindow& window, const ControlRect& rect, const std::string& title) {
    gxCanvas& canvas = window.canvas();
    fill(canvas, rect, kFace);
    raised(canvas, rect);
    // The bar starts inside the panel edge, so its height leaves out that top edge.
    ControlRect bar{rect.x + kPanelEdge, rect.y + kPanelEdge, rect.width - 2 * kPanelEdge,
                    panelTitleBarHeight(window.fontHeight()) - kPanelEdge};
    fill(canvas, bar, kSelection);
    textIn(window, bar, bar.x + 3, title, kSelectedText);
}

}  // namespace tarsk
