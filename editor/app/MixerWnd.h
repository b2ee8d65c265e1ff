// The mixer window "CANTORIX Mixer": one channel strip per track of the open sequence (at most
// 16, 54 x 268 pixels each, in a scrolling strip view) and a master strip at the right, whose
// mute and solo toggles, pan knob and volume fader become the playback manager's track and
// master values. Solo is resolved here into mutes. A double click on a strip's read-out opens an
// in-place edit for a typed value; a click on the master's output label opens the output
// selector. The score window keeps the strips in step with the sequence (build, insert, remove,
// move) and exchanges strip states with the sequence's [Mixer] section through
// CMixerChannelState. The playback manager and the settings are borrowed. Every rule (layout,
// hit tests, solo, typed values, sizing) is a member that works without showing the window.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/PnlFader.h"
#include "editor/controls/PnlItem.h"
#include "editor/controls/PnlToggle.h"

class CAppSettingGroups;
class CInPlaceEdit;
class CPlaybackManager;
class CPnlScrollBar;
class QMenu;

// What the score window and the mixer exchange for one strip.
struct CMixerChannelState {
    uint32_t flags = 0;  // bit 0 mute, bit 1 solo
    char route[32] = {};
    float volume = 0.0f;  // dB
    float pan = 0.0f;     // -1..1 (the master: the pan step itself)
};
static_assert(sizeof(CMixerChannelState) == 44);

// One strip's values; the strip's controls write straight into the first four.
struct tagMixerChannel {
    int mute = 0;
    int solo = 0;
    int pan = 0;    // -64..64
    int fader = 0;  // -17..67; the dB value is the fader table's entry fader + 17
    float db = 0.0f;
    std::string number;
    std::string route;  // the master: the output label
    std::string readout;
    uint16_t readoutKind = 1;  // 1 volume, 0 pan
    uint32_t savedMute = 0;
};

// Control ids, pictures and sizes.
enum : int {
    IDC_MIXER_SCROLL = 9501,
    IDC_MIXER_VIEW = 9502,
    IDC_MIXER_SOLO = 9510,
    IDC_MIXER_VOLUME = 9513,
    IDC_MIXER_MASTER_VOLUME = 9514,
    IDC_MIXER_MUTE = 9515,
    IDC_MIXER_PAN = 9516,
    IDB_MIXER_MASTER_SELECTED = 346,
    IDB_MIXER_MASTER = 9511,
    IDB_MIXER_STRIP = 9512,
    IDB_MIXER_STRIP_SELECTED = 9517,
    IDB_MIXER_FADER_KNOB = 9518,
    IDB_MIXER_MASTER_KNOB = 9519,
    IDB_MIXER_PAN_KNOB = 9520,
    IDB_MIXER_BACKGROUND = 9521,
    ID_OUTPUT_REWIRE_MASTER = 32888,
    ID_OUTPUT_REWIRE_ALL = 32889,
    ID_OUTPUT_DEVICE = 32890,
};

// The fader position of a dB value: the first table position at or below it (0 when none is).
int FaderPositionAtOrBelow(double db);
// The dB value of a fader position.
double FaderPositionDb(int position);

class CMixerChannelStrip : public CPnlItem {
public:
    static constexpr int kWidth = 54;
    static constexpr int kHeight = 268;
    static const QRect kMuteRect, kSoloRect, kPanRect, kVolumeRect, kReadoutRect, kNumberRect, kRouteRect;

    CMixerChannelStrip() = default;
    ~CMixerChannelStrip() override = default;
    // Binds the controls to the record.
    int Create(const QRect& rect, int id, tagMixerChannel* record);
    void Draw(QPainter& painter) override;
    // The control under the point (host coordinates), null when none.
    CPnlItem* ControlAt(int x, int y);
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }
    tagMixerChannel* Record() const { return m_record; }
    CPnlToggle& Mute() { return m_mute; }
    CPnlToggle& Solo() { return m_solo; }
    CPnlFader& Pan() { return m_pan; }
    CPnlFader& Volume() { return m_volume; }

private:
    tagMixerChannel* m_record = nullptr;
    bool m_selected = false;
    CPnlToggle m_mute;
    CPnlToggle m_solo;
    CPnlFader m_pan;
    CPnlFader m_volume;
};

class CMixerMasterStrip : public CPnlItem {
public:
    static constexpr int kWidth = 94;
    static constexpr int kHeight = 284;
    static const QRect kMuteRect, kPanRect, kVolumeRect, kReadoutRect, kNumberRect, kRouteRect;

    int Create(const QRect& rect, tagMixerChannel* record);
    void Draw(QPainter& painter) override;
    CPnlItem* ControlAt(int x, int y);
    tagMixerChannel* Record() const { return m_record; }
    CPnlToggle& Mute() { return m_mute; }
    CPnlFader& Pan() { return m_pan; }
    CPnlFader& Volume() { return m_volume; }

private:
    tagMixerChannel* m_record = nullptr;
    CPnlToggle m_mute;
    CPnlFader m_pan;
    CPnlFader m_volume;
};

class CMixerWnd;

// The scrolling child window of the channel strips.
class CMixerStripView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxStrips = 16;

    explicit CMixerStripView(CMixerWnd* owner);
    ~CMixerStripView() override;

    int GetStripCount() const { return static_cast<int>(m_strips.size()); }
    CMixerChannelStrip* GetStrip(int index) const;
    // Strips are made and placed by the window; the view places them at x = 54 i - scroll.
    void InsertStrip(int index, tagMixerChannel* record);
    void RemoveStrip(int index);
    void MoveStrip(int from, int to);
    void RemoveAllStrips();
    void Renumber();
    void SetScrollOffset(int pixels);
    int GetScrollOffset() const { return m_scroll; }

    // Solo state.
    bool IsSoloMode() const { return m_soloMode; }
    int GetSoloCount() const { return m_soloCount; }
    int GetSoloOwner() const { return m_soloOwner; }
    void EndSoloMode();
    void ClearSoloOwner() { m_soloOwner = -1; }
    int GetSelected() const { return m_selected; }
    int GetCurrentIndex() const { return m_current; }

    // Mouse input in the view's coordinates; what a press changes goes to the playback manager.
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void OnLButtonDblClk(const QPoint& point);
    // The strip under the point, -1 when none.
    int StripAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PlaceStrips();
    // A control of strip index changed: the values go to the manager and the read-out.
    void OnControl(int index, int id);
    void OnMuteToggled(int index);
    void OnSoloToggled(int index);
    void SendMutes();

    CMixerWnd* m_owner;
    std::vector<std::unique_ptr<CMixerChannelStrip>> m_strips;
    int m_scroll = 0;
    int m_selected = -1;
    CPnlItem* m_capture = nullptr;
    int m_captureStrip = -1;
    int m_current = -1;
    bool m_soloMode = false;
    int m_soloCount = 0;
    int m_soloOwner = -1;
};

class CMixerWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMasterArea = 99;
    static constexpr int kClientHeight = 284;
    static constexpr int kInitialWidth = 315;

    explicit CMixerWnd(QWidget* parent = nullptr);
    ~CMixerWnd() override;

    void SetPlaybackManager(CPlaybackManager* manager) { m_manager = manager; }
    CPlaybackManager* GetPlaybackManager() const { return m_manager; }
    // Where the output selector stores the output mode ([System] AudioDeveiceType).
    void SetSettings(CAppSettingGroups* settings) { m_settings = settings; }

    // The score window's and the application's operations.
    void BuildChannels(CPlaybackManager* manager);
    void RemoveAllChannels();
    void ApplyToPlayback();
    void GetMasterState(CMixerChannelState& state) const;
    void SetMasterState(const CMixerChannelState& state);
    int GetChannelState(int index, CMixerChannelState& state) const;
    int SetChannelState(int index, const CMixerChannelState& state);
    int InsertChannel(int index);
    int InsertChannelAt(int index, int after);
    int AddChannel();
    int RemoveChannel(int index);
    int MoveChannel(int from, int to);
    void UpdateOutputLabel();
    static double TenthsToDecibels(int tenths) { return tenths * 0.1; }
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    tagMixerChannel* GetChannel(int index) const;
    tagMixerChannel& GetMasterRecord() { return m_master; }

    // A typed value for strip index (-1 the master), applied by the read-out's kind.
    void ApplyReadoutText(int index, const QString& text);
    // Opens the in-place edit over strip index's read-out (-1 the master).
    void BeginReadoutEdit(int index);
    CInPlaceEdit* ReadoutEdit() const { return m_edit; }
    int GetEditIndex() const { return m_editIndex; }

    // Master input in window coordinates.
    void OnMasterLButtonDown(const QPoint& point);
    void OnMasterMouseMove(const QPoint& point);
    void OnMasterLButtonUp(const QPoint& point);
    // The output selector's commands and items (text, command, checked, enabled).
    struct OutputItem {
        QString text;
        int command;
        bool checked;
        bool enabled;
    };
    std::vector<OutputItem> OutputMenuItems() const;
    void OnOutputCommand(int command);

    // Layout for a client width: the strip view, the scroll bar and the master strip.
    struct Layout {
        QRect view, scroll, master;
    };
    static Layout LayoutFor(int clientWidth);
    // The client width a sizing snaps to: n strips (1..the strip count) plus the master area.
    int SnapClientWidth(int clientWidth) const;
    void OnScroll(int code, int position);
    CMixerStripView* StripView() const { return m_view; }
    CPnlScrollBar* ScrollBar() const { return m_scrollBar; }
    CMixerMasterStrip& MasterStrip() { return m_masterStrip; }

    // Called by the strip view.
    void OnStripsChanged();
    void RepaintStrips();
    void SetReadout(tagMixerChannel& record, uint16_t kind);

signals:
    // The window was hidden from its system menu.
    void hiddenByClose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<tagMixerChannel> DefaultRecord() const;
    std::string RouteText() const;
    std::string OutputLabel() const;
    void UpdateScrollRange();
    void OnEditCommand(int id, int code);
    void ApplyLayout();

    CInPlaceEdit* m_edit = nullptr;
    int m_editIndex = -2;
    CMixerStripView* m_view = nullptr;
    CMixerMasterStrip m_masterStrip;
    CPnlScrollBar* m_scrollBar = nullptr;
    tagMixerChannel m_master;
    std::vector<std::unique_ptr<tagMixerChannel>> m_channels;
    CPnlItem* m_masterCapture = nullptr;
    CPlaybackManager* m_manager = nullptr;
    CAppSettingGroups* m_settings = nullptr;
    bool m_repaint = false;
};
