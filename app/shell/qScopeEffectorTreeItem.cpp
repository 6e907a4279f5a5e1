/*
 * Draws an effector's drive data as a small chart inside one tree row, with a column for each axis
 * and a bar and number for desired, actual and zero pose. The constructor settles the axis count
 * and label width, from which the size methods tell the tree how much room the chart takes. Each
 * drawing first calls refreshLimits() and then reads the current values through the effector
 * pointer, so that object must outlive the item. Bar positions come from drivedata::barGeometry(),
 * and this code turns them into pixels.
 */
#include "app/shell/qScopeEffectorTreeItem.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/shell/DriveDataBar.h"
#include "platform/kvutils/Format.h"
#include "platform/kvwidgets/GUIServices.h"

#include <algorithm>

namespace {

// The order is that of the first index of EffectorUpdate::values, so label j names the bar drawn
// from values[j].
const wchar_t* const rowLabels[drivedata::kRowCount] = {L"Desired", L"Actual", L"ZeroPose"};
const wchar_t* const oneDofHeadings[1] = {L"Angle"};
const wchar_t* const threeDofHeadings[3] = {L"Twist", L"Lean1", L"Lean2"};

const wxColour barColour(15, 255, 0);
const wxColour farColour(255, 20, 20);
const wxColour beyondColour(255, 255, 255);

} // namespace

// A missing effector is treated as having one axis. Labels are measured in the font drawChart()
// uses for them; with a widest label of 58 pixels m_labelWidth becomes 74, and without a tree it
// is 32 + 16 = 48.
qScopeEffectorTreeItem::qScopeEffectorTreeItem(const AgentEffector* effector, kvui::TreeControl* tree)
    : kvui::TreeItem(L"Drive Data", tree), m_effector(effector)
{
    m_dof = effector != nullptr && effector->effector != nullptr && effector->effector->is3Dof ? 3 : 1;
    int widest = 32;
    if (tree != nullptr) {
        for (const wchar_t* label : rowLabels) {
            int w = 0, h = 0;
            tree->GetTextExtent(label, &w, &h, nullptr, nullptr, &kvui::GUIServices::get().getFont());
            widest = std::max(widest, w);
        }
    }
    m_labelWidth = widest + 16;
    refreshLimits();
}

// Modified limits take precedence over the effector's own. Without an effector the earlier numbers
// and texts stay as they are.
void qScopeEffectorTreeItem::refreshLimits()
{
    if (m_effector == nullptr || m_effector->effector == nullptr)
        return;
    const float* minimum = m_effector->modifiedLimits != nullptr ? m_effector->modifiedLimits->minimum
                                                                 : m_effector->effector->limitMin;
    const float* maximum = m_effector->modifiedLimits != nullptr ? m_effector->modifiedLimits->maximum
                                                                 : m_effector->effector->limitMax;
    for (int i = 0; i < m_dof; ++i) {
        m_minimum[i] = minimum[i];
        m_maximum[i] = maximum[i];
        // Minimum texts fill slots 0 to 2 and maximum texts 3 to 5, whatever the axis count, so
        // axis 1 uses slots 1 and 4.
        m_limitTexts[i] = KVutils::formatString(L"%.5f", double(minimum[i]));
        m_limitTexts[3 + i] = KVutils::formatString(L"%.5f", double(maximum[i]));
    }
}

int qScopeEffectorTreeItem::getMinimumWidth(int column)
{
    return column == 1 ? drivedata::itemWidth(m_labelWidth, m_dof) : -1;
}

int qScopeEffectorTreeItem::getMinimumHeight()
{
    return drivedata::itemHeight();
}

void qScopeEffectorTreeItem::drawColumnItem(wxDC& dc, int column)
{
    if (column != 1) {
        kvui::TreeItem::drawColumnItem(dc, column);
        return;
    }
    drawChart(dc);
}

// The chart takes its width from the label width and axis count, not from the column, so widening
// the column does not stretch it.
void qScopeEffectorTreeItem::drawChart(wxDC& dc)
{
    refreshLimits();
    const kvui::GUIServices& gui = kvui::GUIServices::get();
    const wxRect column = getColumnRect();
    wxRect box(column.x, getRowRect().y, drivedata::itemWidth(m_labelWidth, m_dof), getItemHeight());
    box.Deflate(4, 2);
    dc.SetBrush(gui.getDialogBackgroundBrush());
    dc.SetPen(gui.getControlEdgePen());
    dc.DrawRoundedRectangle(box, 5);
    dc.SetBrush(gui.getTabBrush());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(box.x + 1, box.y + 1, box.width - 2, 31);

    kvui::TreeControl* tree = getTreeControl();
    wxColour text = gui.getControlTextColour();
    // Disabled is tested first, so a row that is both disabled and selected gets the disabled
    // colour.
    if (!isEnabled())
        text = gui.getControlDisabledTextColour();
    else if (isSelected())
        text = tree != nullptr && tree->isFocused() ? gui.getControlSelectedTextColour()
                                                    : gui.getControlSelectedUnfocusedTextColour();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(text);
    dc.SetFont(gui.getFont());

    for (int j = 0; j < drivedata::kRowCount; ++j) {
        const wxRect label(box.x, box.y + 36 + drivedata::kRowHeight * j, m_labelWidth - 4, drivedata::kRowHeight);
        wxDCClipper clip(dc, label);
        dc.DrawLabel(rowLabels[j], label, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    }

    // A static inside the function is made at the first drawing, when wxWidgets is already
    // running; at namespace scope the font would be created before that.
    static const wxFont headingFont(wxFontInfo(9).FaceName(L"Verdana"));
    const EffectorUpdate* update = m_effector != nullptr ? m_effector->values : nullptr;
    for (int c = 0; c < m_dof; ++c) {
        const wxRect area(box.x + m_labelWidth + drivedata::kColumnWidth * c, box.y, drivedata::kColumnWidth,
                          box.height);
        // Pen, font and text colour are set again for each axis because the drawing of the
        // previous one changed them.
        dc.SetPen(gui.getControlEdgePen());
        dc.DrawLine(area.x, box.y, area.x, box.GetBottom());
        dc.SetFont(headingFont);
        dc.SetTextForeground(text);
        {
            // The clipper needs its own block: nested clip regions intersect, and this strip ends
            // just above the limits, so a clip still in force would cut them away.
            const wxRect heading(area.x, area.y + 2, area.width, 14);
            wxDCClipper clip(dc, heading);
            dc.DrawLabel(m_dof == 3 ? threeDofHeadings[c] : oneDofHeadings[0], heading, wxALIGN_CENTER_HORIZONTAL);
        }
        // The small font, so both limits fit their column.
        dc.SetFont(gui.getSmallFont());
        dc.SetTextForeground(gui.getControlLightestTintColour());
        {
            const wxRect limits(area.x + 6, area.y + 16, area.width - 12, 16);
            wxDCClipper clip(dc, limits);
            dc.DrawLabel(m_limitTexts[c], limits, wxALIGN_LEFT);
            dc.DrawLabel(m_limitTexts[3 + c], limits, wxALIGN_RIGHT);
        }
        // Without values the headings and limits still appear, but no bars or numbers.
        if (update == nullptr)
            continue;
        dc.SetTextForeground(text);
        for (int j = 0; j < drivedata::kRowCount; ++j) {
            const int y = box.y + 33 + drivedata::kRowHeight * j;
            const float v = update->values[j][c];
            const wxRect track(area.x + 4, y + 15, area.width - 8, 4);
            const wxRect barArea = wxRect(track).Deflate(1, 1);
            const drivedata::Bar bar = drivedata::barGeometry(v, m_minimum[c], m_maximum[c], barArea.width);
            if (bar.drawn) {
                dc.SetPen(wxPen(gui.getControlDarkestTintColour(), 3));
                // The thick zero mark is drawn before the track, which then covers its middle and
                // leaves the ends showing above and below. bar.zero counts from the track's edge,
                // while bar.left counts from the area one pixel further in.
                dc.DrawLine(track.x + bar.zero, track.y - 1, track.x + bar.zero, track.GetBottom() + 1);
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(gui.getControlBackgroundBrush());
                dc.DrawRectangle(track);
                dc.SetBrush(wxBrush(barColour));
                dc.DrawRectangle(barArea.x + bar.left, barArea.y, bar.width, barArea.height);
                dc.SetPen(wxPen(barColour, 1));
                dc.DrawLine(track.x + bar.zero, track.y, track.x + bar.zero, track.GetBottom() + 1);
                if (bar.outline != drivedata::Outline::None) {
                    // The outline comes last and with a transparent brush, so it frames the track
                    // two pixels out without painting over the bar.
                    dc.SetPen(wxPen(bar.outline == drivedata::Outline::Red ? farColour : beyondColour, 1));
                    dc.SetBrush(*wxTRANSPARENT_BRUSH);
                    dc.DrawRectangle(wxRect(track).Inflate(2, 2));
                }
            }
            // The number is printed as it is, even when it lies outside the limits or no bar was
            // drawn.
            const wxRect value(area.x, y, area.width, 14);
            wxDCClipper clip(dc, value);
            dc.DrawLabel(KVutils::formatString(L"%.5f", double(v)), value, wxALIGN_CENTER_HORIZONTAL);
        }
    }
}
