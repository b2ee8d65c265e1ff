/*
 * Tests the platform message box. Without a handler, MessageBox answers the default button chosen
 * by the MB_ flags. A handler set with SetMessageBoxHandler receives caption, text and flags and
 * supplies the answer, and an empty function removes it again. The beep handler is installed and
 * removed the same way. A function inside the loaded test library that calls MessageBox reaches
 * the handler set by the program.
 */
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cx;

TEST(MessageBox, DefaultButtonFollowsTheFlags)
{
    struct Case {
        uint32_t flags;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const Case& c : cases) {
        // Without a DEFBUTTON flag the first button of the set is the default; DEFBUTTON2 and
        // DEFBUTTON3 pick the second and third.
        EXPECT_EQ(DefaultButton(c.flags), c.answer) << std::hex << c.flags;
        EXPECT_EQ(MessageBox("text", "caption", c.flags), c.answer);  // no handler: stderr
    }
}

TEST(MessageBox, AnInstalledHandlerSeesTheTextAndAnswers)
{
    std::vector<std::string> seen;
    SetMessageBoxHandler([&](const std::string& text, const std::string& caption, uint32_t flags) {
        seen.push_back(caption + "|" + text + "|" + std::to_string(flags));
        return IDNO;
    });
    EXPECT_EQ(MessageBox("Cannot open database !\n\nTerminating Program.", "QPL", MB_YESNO), IDNO);
    ASSERT_EQ(seen.size(), 1u);
    // The flags reach the handler as their number, here MB_YESNO as 4.
    EXPECT_EQ(seen[0], "QPL|Cannot open database !\n\nTerminating Program.|4");
    SetMessageBoxHandler({});
    // Once removed, the handler is not called and the default button Yes is answered.
    EXPECT_EQ(MessageBox("x", "y", MB_YESNO), IDYES);
    EXPECT_EQ(seen.size(), 1u);

    std::vector<uint32_t> beeps;
    MessageBeep(MB_OK);  // no handler: silent
    SetMessageBeepHandler([&](uint32_t type) { beeps.push_back(type); });
    MessageBeep(MB_ICONEXCLAMATION);
    SetMessageBeepHandler({});
    EXPECT_EQ(beeps, std::vector<uint32_t>{MB_ICONEXCLAMATION});
}

TEST(MessageBox, ALoadedLibraryReachesTheProgramsHandler)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Load("CXTESTLIB.DLL")) << library.Error();
    auto ask = library.Bind<int (*)(const char*)>("CXTEST_Ask");
    ASSERT_NE(ask, nullptr);

    std::vector<std::string> seen;
    SetMessageBoxHandler([&](const std::string& text, const std::string& caption, uint32_t) {
        seen.push_back(caption + "|" + text);
        return IDNO;
    });
    EXPECT_TRUE(HasMessageBoxHandler());
    // Without the shared slot the library would answer its default button, Yes.
    EXPECT_EQ(ask("overwrite?"), IDNO);
    SetMessageBoxHandler({});
    EXPECT_FALSE(HasMessageBoxHandler());
    // The library passed its own caption, "cxtest", as CxTestLib's CXTEST_Ask does.
    EXPECT_EQ(seen, std::vector<std::string>{"cxtest|overwrite?"});
}
