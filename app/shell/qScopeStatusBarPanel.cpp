/*
 * Drives playback from a row of transport controls below the timeline and shows the status texts.
 * Buttons, the one-shot timer and main loop ticks all feed m_playback, which acts back on the
 * timeline, the timer and the toggles through the nested Transport. Connection and buffer
 * notifications from the hub stop playback or reset the controls. Status texts may arrive on any
 * thread; they wait in m_pendingTexts under m_textLock until the UI thread puts them into the
 * boxes.
 */
#include "app/shell/qScopeStatusBarPanel.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeStatusBar.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/shell/qScopeTransportPictures.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Pictures.h"

#include <wx/thread.h>
#include <wx/timer.h>

#include <cmath>

// Set by the constructor, so it can point at a panel whose window and controls do not exist until
// create has run.
qScopeStatusBarPanel* gStatusBar = nullptr;

namespace {

// The slider moves in hundredths, so 1.0, 1.5 and 2.0 are exact speeds.
constexpr int speedSteps = 190;

// Rounds away the float error of the slider position: a reading of 1.4999999 becomes 150 after
// scaling and rounding, and so 1.5.
float sliderSpeed(const kvui::KVFloatSlider& slider)
{
    return std::round(slider.getFloatValue() * 100.0f) / 100.0f;
}

} // namespace

// What the transport asks of the timeline, the decoder, the timer and the main loop.
class qScopeStatusBarPanel::Transport : public PlaybackController::Host
{
public:
    explicit Transport(qScopeStatusBarPanel& panel) : m_panel(panel) {}

    // The timeline is null until build has run; until then there are no frames and the current
    // frame is 0.
    bool hasFrames() const override { return m_panel.m_timeline != nullptr && m_panel.m_timeline->getFrameCount() > 0; }
    int currentFrame() const override { return m_panel.m_timeline != nullptr ? m_panel.m_timeline->getCurrentFrame() : 0; }
    void setCurrentFrame(int frame) override
    {
        if (m_panel.m_timeline != nullptr)
            m_panel.m_timeline->setCurrentFrame(frame);
    }
    int findFrameWithMessages(int frame, int step) const override
    {
        return gNetPlayback != nullptr ? gNetPlayback->findFrameWithMessages(frame, step) : -1;
    }
    // With no playback object, the result is frame 0 and the whole elapsed time is handed back as
    // remainder, so none of it counts as used.
    int frameAtTime(int start, float elapsed, float& remainder) const override
    {
        if (gNetPlayback == nullptr) {
            remainder = elapsed;
            return 0;
        }
        return gNetPlayback->frameAtTime(start, elapsed, remainder);
    }
    void startOneShotTimer(int milliseconds) override
    {
        // At least 1 ms, because wxTimer takes -1 to mean the previous interval. The timer fires
        // once per start, so each further tick has to be requested anew.
        if (m_panel.m_timer)
            m_panel.m_timer->StartOnce(std::max(milliseconds, 1));
    }
    void stopTimer() override
    {
        if (m_panel.m_timer)
            m_panel.m_timer->Stop();
    }
    // Realtime playback is paced by the main loop, which calls onAppMainLoopTick on the panel
    // while it is registered as a client.
    void setRealtimeClient(bool active) override
    {
        kvui::AppMainLoop* loop = ORV::gORV.mainLoop;
        if (loop == nullptr)
            return;
        if (active)
            loop->addTimerClient(&m_panel);
        else
            loop->removeTimerClient(&m_panel);
    }
    void showToggles(bool timed, bool realtime) override
    {
        if (m_panel.m_playbackToggle != nullptr)
            m_panel.m_playbackToggle->setChecked(timed);
        if (m_panel.m_realtimeToggle != nullptr)
            m_panel.m_realtimeToggle->setChecked(realtime);
    }

private:
    qScopeStatusBarPanel& m_panel;
};

// Transport only stores the panel reference here, so passing an unfinished panel does no harm.
// m_playback is built from *m_transport, which therefore has to be declared before it in the
// class.
qScopeStatusBarPanel::qScopeStatusBarPanel()
    : m_transport(std::make_unique<Transport>(*this)), m_playback(*m_transport)
{
    gStatusBar = this;
    m_hub = gAppContext != nullptr && gAppContext->hub != nullptr ? gAppContext->hub : g_observerHub;
    if (m_hub != nullptr) {
        m_hub->addConnectionObserver(this);
        m_hub->addNetBufferObserver(this);
    }
}

qScopeStatusBarPanel::~qScopeStatusBarPanel()
{
    // No thread hands a text over once this returns.
    qScopeStatusBar::setOutput(nullptr, nullptr);
    if (m_hub != nullptr && m_hub == g_observerHub) {
        m_hub->removeNetBufferObserver(this);
        m_hub->removeConnectionObserver(this);
    }
    // The main loop holds a plain pointer to this panel, so it has to be taken off before the
    // panel goes away.
    m_transport->setRealtimeClient(false);
    if (m_timer)
        m_timer->Stop();
    m_timer.reset();
    if (gStatusBar == this)
        gStatusBar = nullptr;
}

bool qScopeStatusBarPanel::create(wxWindow* parent)
{
    if (!Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeStatusBar"))
        return false;
    build();
    // Installed only after build, since a text may arrive at once and needs its box. If Create
    // fails, no output is set and texts go on being dropped.
    qScopeStatusBar::setOutput(&qScopeStatusBarPanel::takeText, this);
    return true;
}

void qScopeStatusBarPanel::build()
{
    auto button = [this](const wxString& name, const char* const* picture, int style = kvui::Button::Push) {
        auto* b = new kvui::Button(this, wxID_ANY, wxEmptyString, kvui::pictureBitmap(picture), wxDefaultPosition,
                                   wxDefaultSize, style, name);
        b->SetToolTip(name);
        return b;
    };
    m_timeline = new qScopeTimelineControl();
    m_timeline->create(this);
    m_connect = button(L"Connect", qScopeConnectPicture);
    m_cancel = button(L"Cancel Connection, Discard Data", qScopeCancelPicture);
    m_cancel->Enable(false);
    m_busy = new kvui::KVBusyBar(this, wxID_ANY);
    m_busy->SetName(L"KVBusyBar");
    m_previousMessage = button(L"Previous frame containing messages", qScopePreviousMessagePicture);
    m_previous = button(L"Previous Frame", qScopePreviousFramePicture);
    m_playbackToggle = button(L"Toggle Playback", qScopePlaybackOffPicture, kvui::Button::Check);
    // The picture for the checked state comes first, then the one for unchecked.
    m_playbackToggle->setBitmaps(kvui::pictureBitmap(qScopePlaybackOnPicture), kvui::pictureBitmap(qScopePlaybackOffPicture));
    m_realtimeToggle = button(L"Toggle Realtime Playback", qScopeRealtimeOffPicture, kvui::Button::Check);
    m_realtimeToggle->setBitmaps(kvui::pictureBitmap(qScopeRealtimeOnPicture), kvui::pictureBitmap(qScopeRealtimeOffPicture));
    m_next = button(L"Next Frame", qScopeNextFramePicture);
    m_nextMessage = button(L"Next frame containing messages", qScopeNextMessagePicture);
    // Starts at 1.0 in a range of 0.1 to 2.0; 190 steps over that span of 1.9 make each step 0.01.
    m_speed = new kvui::KVFloatSlider(this, wxID_ANY, 1.0f, 0.1f, 2.0f, 80, speedSteps);
    m_speed->SetToolTip(L"Playback speed modifier");
    m_texts[0] = new kvui::KVSimpleTextCtrl(this, wxID_ANY, wxEmptyString, true);
    m_texts[1] = new kvui::KVSimpleTextCtrl(this, wxID_ANY, wxEmptyString, true, wxDefaultPosition, wxSize(100, -1));

    kvui::PanelBuilder builder(this, wxVERTICAL);
    builder.beginVertical(1, wxEXPAND);
    builder.add(m_timeline, 1, wxEXPAND | wxALL, 2);
    builder.end();
    // The busy bar and the main text both have proportion 1 and so share the spare width; the
    // other controls keep their own size.
    builder.beginHorizontal(0, wxEXPAND);
    builder.add(m_connect, 0, 0);
    builder.add(m_cancel, 0, 0);
    builder.addSpacer(2);
    builder.add(m_busy, 1, wxALIGN_CENTER_VERTICAL);
    builder.addSpacer(2);
    builder.addSeparator();
    builder.beginHorizontal(0, 0);
    for (kvui::Button* b : {m_previousMessage, m_previous, m_playbackToggle, m_realtimeToggle, m_next, m_nextMessage})
        builder.add(b, 0, 0);
    builder.end();
    builder.add(m_speed, 0, wxALIGN_CENTER_VERTICAL);
    builder.addSeparator();
    builder.add(m_texts[0], 1, wxEXPAND);
    builder.add(m_texts[1], 0, wxEXPAND);
    builder.end();
    builder.finish();

    m_busy->Enable(false);
    m_timerId = int(wxNewId());
    m_timer = std::make_unique<wxTimer>(this, m_timerId);
    // Bound by id, so that only events of this timer reach the handler.
    Bind(wxEVT_TIMER, &qScopeStatusBarPanel::onPlaybackTick, this, m_timerId);
    for (kvui::Button* b : {m_previousMessage, m_previous, m_playbackToggle, m_realtimeToggle, m_next, m_nextMessage})
        b->Bind(wxEVT_BUTTON, &qScopeStatusBarPanel::onTransport, this);
    // Tracking changes the speed while the thumb is dragged; the release sets the value it ends
    // on.
    m_speed->Bind(wxEVT_SCROLL_THUMBTRACK, &qScopeStatusBarPanel::onSpeed, this);
    m_speed->Bind(wxEVT_SCROLL_THUMBRELEASE, &qScopeStatusBarPanel::onSpeed, this);
}

// A field other than 0 or 1 gives an empty string instead of reading past the array.
wxString qScopeStatusBarPanel::getText(int field) const
{
    return field == 0 || field == 1 ? m_texts[field]->GetValue() : wxString();
}

// One handler serves all six buttons and tells them apart by the event's source. For the two
// toggles the button's checked state is passed on, and m_playback can correct what they show
// through showToggles.
void qScopeStatusBarPanel::onTransport(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == m_previous)
        m_playback.step(-1);
    else if (source == m_next)
        m_playback.step(+1);
    else if (source == m_previousMessage)
        m_playback.stepToMessages(-1);
    else if (source == m_nextMessage)
        m_playback.stepToMessages(+1);
    else if (source == m_playbackToggle)
        m_playback.toggleTimed(m_playbackToggle->isChecked());
    else if (source == m_realtimeToggle)
        m_playback.toggleRealtime(m_realtimeToggle->isChecked());
}

void qScopeStatusBarPanel::onPlaybackTick(wxTimerEvent&)
{
    m_playback.onTimedTick();
}

void qScopeStatusBarPanel::onSpeed(wxCommandEvent&)
{
    m_playback.setSpeed(sliderSpeed(*m_speed));
}

void qScopeStatusBarPanel::onAppMainLoopTick(unsigned, float elapsedMs)
{
    m_playback.onRealtimeTick(elapsedMs);
}

// Playback is stopped first, so neither the timer nor realtime ticks go on moving the current
// frame once a connection is up.
void qScopeStatusBarPanel::onConnected()
{
    m_playback.stop();
    m_connect->setBitmap(kvui::pictureBitmap(qScopeConnectedPicture));
    m_busy->start(20);
    m_busy->Enable(true);
    m_cancel->Enable(true);
}

void qScopeStatusBarPanel::onDisconnected()
{
    m_cancel->Enable(false);
    m_busy->Enable(false);
    m_busy->stop();
    m_connect->setBitmap(kvui::pictureBitmap(qScopeConnectPicture));
}

void qScopeStatusBarPanel::onBufferReset(qScopeNetBuffer*)
{
    m_playback.stop();
}

// Each loaded buffer starts at normal speed. The controller is told explicitly, with the value
// read back from the slider, so both agree.
void qScopeStatusBarPanel::onBufferLoaded(qScopeNetBuffer*)
{
    m_speed->setFloatValue(1.0f);
    m_playback.setSpeed(sliderSpeed(*m_speed));
}

// Runs on the thread that set the text, while qScopeStatusBar holds its lock. A text from another
// thread is stored and at most one callback is requested for it: if "A" and then "B" arrive for
// field 0 before the UI thread gets to run, the second only overwrites the first, and the box goes
// straight to "B".
void qScopeStatusBarPanel::takeText(void* context, int field, const std::wstring& text)
{
    auto* panel = static_cast<qScopeStatusBarPanel*>(context);
    if (field != 0 && field != 1)
        return;
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(panel->m_textLock);
        panel->m_pendingTexts[field] = text;
        panel->m_textPending[field] = true;
        // Only other threads request a callback, and only if none is outstanding; on the UI thread
        // the texts are shown directly below.
        schedule = !panel->m_textScheduled && !wxThread::IsMain();
        panel->m_textScheduled = panel->m_textScheduled || schedule;
    }
    // On the UI thread the box is set at once; from elsewhere the latest text follows.
    if (wxThread::IsMain())
        panel->showPendingTexts();
    else if (schedule)
        kvui::callOnUIThread(panel, [panel] { panel->showPendingTexts(); });
}

// Takes over whatever is pending for both fields, including texts other threads left. A callback
// that was queued earlier may then find nothing pending and changes nothing. The lock is released
// before the boxes are touched, so threads handing over texts do not wait here for a repaint.
void qScopeStatusBarPanel::showPendingTexts()
{
    std::wstring texts[2];
    bool pending[2] = {};
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        for (int field = 0; field < 2; ++field) {
            pending[field] = m_textPending[field];
            texts[field].swap(m_pendingTexts[field]);
            m_textPending[field] = false;
        }
        // Cleared under the same lock that takes the texts: one arriving later sees the flag down
        // and requests a new callback, so it cannot be left lying.
        m_textScheduled = false;
    }
    // A text box given the text it shows already would lay itself out and repaint anyway.
    for (int field = 0; field < 2; ++field)
        if (pending[field] && m_texts[field] != nullptr && m_texts[field]->GetValue() != texts[field])
            m_texts[field]->ChangeValue(texts[field]);
}
