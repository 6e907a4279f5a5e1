#include "app/capture/qScopeBufferSettings.h"

#include "app/capture/CapturePreferences.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/Format.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The default dialog style with child clipping.
constexpr long dialogStyle = wxDEFAULT_DIALOG_STYLE | wxCLIP_CHILDREN;

} // namespace

qScopeBufferSettings::qScopeBufferSettings(wxWindow* parent, qScopeConnection& connection)
    : kvui::Dialog(parent, wxID_ANY, L"Buffer Settings", wxDefaultPosition, wxDefaultSize, dialogStyle,
                   L"qScopeBufferSettings"),
      m_connection(connection)
{
    kvui::PanelBuilder builder(this, wxVERTICAL);
    builder.addSpacer(2);
    builder.beginHorizontal();
    // The label keeps a margin from the dialog's edge.
    builder.addSpacer(12);
    builder.addStaticText(L"Ring Buffer Frames : ");
    const wxString start = KVutils::formatString(
        L"%i", std::min(readIntPreference(L"qScope-RingBufferSize", qScopeNetBuffer::defaultRingSize),
                        qScopeNetBuffer::maxRingSize));
    m_text = new wxTextCtrl(builder.getParent(), wxID_ANY, start, wxDefaultPosition, wxDefaultSize, 0,
                            kvui::KVSimpleTextCtrlValidator(wxFILTER_NUMERIC));
    m_text->SetMinSize(wxSize(m_text->GetCharWidth() * 14, -1));
    builder.add(m_text, 1);
    builder.addSpacer(30);
    builder.end();
    builder.addSpacer(16);
    builder.beginHorizontal(0, wxALIGN_CENTER);
    builder.add(new wxButton(builder.getParent(), idOK, L"OK"), 0, 0);
    builder.add(new wxButton(builder.getParent(), idCancel, L"Cancel"), 0, 0);
    builder.end();
    builder.addSpacer(8);
    builder.finish();
    // As large as its content, not the toolkit's default dialog size.
    GetSizer()->SetSizeHints(this);
    Bind(wxEVT_BUTTON, &qScopeBufferSettings::onOK, this, idOK);
    Bind(wxEVT_BUTTON, &qScopeBufferSettings::onCancel, this, idCancel);
    Centre(wxBOTH);
}

void qScopeBufferSettings::applyRingSize(qScopeConnection& connection, const wxString& text)
{
    long value = 0;
    if (!text.ToLong(&value) || value > 0x7fffffffL)
        value = 0;
    if (value <= 0) {
        value = qScopeNetBuffer::defaultRingSize;
        qScopeNetLog::print(2, L"Invalid ring-buffer size specified, reverting to default (%i)", int(value));
    } else if (value > qScopeNetBuffer::maxRingSize) {
        // A larger ring would record captures that could never be loaded again.
        qScopeNetLog::print(2, L"Ring-buffer size %i is more than a capture can hold, using %i", int(value),
                            qScopeNetBuffer::maxRingSize);
        value = qScopeNetBuffer::maxRingSize;
    }
    // The size that will be used decides: an invalid entry on a store of the default size
    // changes nothing, so the capture it holds is kept.
    qScopeNetBuffer& store = connection.netBuffer();
    if (value == store.requestedRingSize())
        return;
    // Not recording: the ring is made now, and one that cannot be had keeps the capture.
    if (!connection.isOpen() && !store.resizeRing(int(value)))
        return;
    store.setRequestedRingSize(int(value));
    setPreference(int(value));
    if (!connection.isOpen())
        store.reset();
}

void qScopeBufferSettings::onOK(wxCommandEvent&)
{
    applyRingSize(m_connection, m_text->GetValue());
    EndModal(idOK);
}

void qScopeBufferSettings::onCancel(wxCommandEvent&)
{
    EndModal(idCancel);
}
