// The process's QApplication for the dialog tests (offscreen), made by a test suite's set-up
// and gone after its tear-down.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace cxtest {

inline std::unique_ptr<QApplication>& Application()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

inline void StartApplication()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "cantorix_test";
        static char* argv[] = {name, nullptr};
        Application() = std::make_unique<QApplication>(argc, argv);
    }
}

inline void StopApplication()
{
    Application().reset();
}

}  // namespace cxtest
