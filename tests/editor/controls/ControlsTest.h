// Shared set-up of the controls' tests: the offscreen application, a temporary machine root, a recorder of the controls'
// command and notify signals, message box and beep recorders, and solid test pictures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QWidget>
#include <QtTest/QTest>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TestMachineRoot.h"
#include "voicedb/TestApplication.h"

namespace cxtest {

class ControlsTest : public TestMachineRoot {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    static void TearDownTestSuite() { StopApplication(); }

    void SetUp() override
    {
        TestMachineRoot::SetUp();
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            m_boxes.push_back(text);
            return cx::DefaultButton(flags);
        });
        m_previousBeep = cx::SetMessageBeepHandler([this](uint32_t type) { m_beeps.push_back(type); });
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousBox);
        cx::SetMessageBeepHandler(m_previousBeep);
        TestMachineRoot::TearDown();
    }

    std::vector<std::string> m_boxes;
    std::vector<uint32_t> m_beeps;

private:
    cx::MessageBoxHandler m_previousBox;
    cx::MessageBeepHandler m_previousBeep;
};

// Records (id, code) pairs of a control's command or notify signal.
struct Signals {
    std::vector<std::pair<int, int>> got;
    template <typename Sender, typename Signal>
    void Listen(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, [this](int id, int code) { got.emplace_back(id, code); });
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& [id, code] : got) codes.push_back(code);
        return codes;
    }
};

// A picture of stacked frames, each filled with its own colour.
inline QImage FrameStrip(int width, int frameHeight, const std::vector<QColor>& colours)
{
    QImage image(width, frameHeight * static_cast<int>(colours.size()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (size_t i = 0; i < colours.size(); ++i) {
        painter.fillRect(0, static_cast<int>(i) * frameHeight, width, frameHeight, colours[i]);
    }
    return image;
}

// Shows a top-level window and makes it the active one, so that its widgets take the focus.
inline bool ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

inline QColor Pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

}  // namespace cxtest
