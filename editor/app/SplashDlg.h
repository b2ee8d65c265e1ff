// The start-up splash: a frameless window that cross-fades from the first picture to the second
// over 4.2 s, waits half a second and ends with OK; a left click ends it at once with Cancel.
// The blend runs on a 50 ms timer and reads the millisecond clock it is given (the system's by
// default), so tests step it without waiting. GUI thread only.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

class CSplashDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTimerPeriod = 50;     // ms
    static constexpr uint32_t kBlendTime = 4200;  // ms from the first picture to the second
    static constexpr uint32_t kHoldTime = 500;    // ms the second picture stays

    explicit CSplashDlg(QWidget* parent = nullptr, std::function<uint32_t()> clock = {});
    ~CSplashDlg() override;

    // Pictures other than the built-in ones (before the dialog is shown); both the size of
    // the first.
    void SetBitmaps(const QImage& first, const QImage& second);

    bool OnInitDialog();
    // One timer tick: the next blend step, and the end once the blend has been held.
    void OnTimer();
    int BlendStep() const { return m_step; }
    const QImage& WorkBitmap() const { return m_work; }
    bool IsTimerRunning() const { return m_timer.isActive(); }

    // One blend of two pixel rows: each colour channel first + ((second - first) * step >> 8).
    static void Blend(const uint32_t* first, const uint32_t* second, uint32_t* out, size_t count, int step);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<uint32_t()> m_clock;
    QImage m_first;
    QImage m_second;
    QImage m_work;
    int m_step = 0;  // 0..256
    QBasicTimer m_timer;
    uint32_t m_startTick = 0;
    uint32_t m_endTick = 0;
    bool m_ready = false;
};
