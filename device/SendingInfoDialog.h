// CSendingInfoDialog: the small modeless notice "Cantorix is sending information of CANTORIX
// track(s)." that stays up, on top of other windows, while the device reads a device file.
// The window is a Qt widget and exists only when the process has a QApplication; it always lives
// on that application's thread (calls from another thread are queued there). Without one the
// dialog is only a state. Create and Close are called from the host's idle thread.
#pragma once

#include <memory>

class QWidget;

class CSendingInfoDialog {
public:
    CSendingInfoDialog() = default;
    ~CSendingInfoDialog();
    CSendingInfoDialog(const CSendingInfoDialog&) = delete;
    CSendingInfoDialog& operator=(const CSendingInfoDialog&) = delete;

    // False when the window cannot be made.
    bool Create();
    void Close();
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
    // The window, touched on the application's thread only; shared with the queued calls so
    // that one still waiting when this object goes finds it.
    std::shared_ptr<QWidget*> m_window = std::make_shared<QWidget*>(nullptr);
};
