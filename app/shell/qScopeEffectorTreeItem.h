#pragma once

// The "Drive Data" chart the agent data view hangs under an effector's value: per degree of
// freedom the joint limits and one bar per row (desired, actual, zero pose) placing the
// value between them (geometry in DriveDataBar).

#include "platform/kvwidgets/TreeControl.h"

class AgentEffector;

class qScopeEffectorTreeItem : public kvui::TreeItem
{
public:
    qScopeEffectorTreeItem(const AgentEffector* effector, kvui::TreeControl* tree);

    void drawColumnItem(wxDC& dc, int column) override;
    int getMinimumWidth(int column) override;
    int getMinimumHeight() override;

    /// The limits in force: modified ones when the frame has them, else the descriptor's.
    void refreshLimits();

    int degreesOfFreedom() const { return m_dof; }
    int labelWidth() const { return m_labelWidth; }
    float limitMinimum(int dof) const { return m_minimum[dof]; }
    float limitMaximum(int dof) const { return m_maximum[dof]; }
    const wxString& limitText(int index) const { return m_limitTexts[index]; }

private:
    void drawChart(wxDC& dc);

    const AgentEffector* m_effector;
    int m_dof;
    int m_labelWidth = 32;
    float m_minimum[3] = {};
    float m_maximum[3] = {};
    wxString m_limitTexts[6];
};
