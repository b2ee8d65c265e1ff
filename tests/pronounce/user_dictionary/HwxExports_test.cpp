// The user dictionary library as its callers load it ("HWX.DLL" by name, the six exports bound
// by name), together with the English letter-to-sound library, which asks it first. Every test
// runs in a process of its own (as CTest runs them), so the library starts uninitialised.
#include "pronounce/user_dictionary/HWX.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <memory>

#include "../letter_to_sound/K4roTestSupport.h"
#include "HwxTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/K4ro.h"
#include "voicedb/TestApplication.h"

namespace {

using cxtest::K4roRecord;
using Records = std::vector<K4roRecord>;

class HwxExportsTest : public cxtest::HwxFixture {
protected:
    void SetUp() override
    {
        HwxFixture::SetUp();
        // Kept loaded to the end of the process, as a program keeps it: the state the platform
        // layer keeps for the process's life lives inside the library.
        static void* const pinned = ::dlopen(cx::DynamicLibrary::Resolve("HWX.DLL").c_str(), RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
        m_library = std::make_unique<cx::DynamicLibrary>("HWX.DLL");
        ASSERT_TRUE(m_library->IsLoaded()) << m_library->Error();
        m_init = m_library->Bind<HWX_InitFunc>("HWX_Init");
        m_delete = m_library->Bind<HWX_DeleteFunc>("HWX_Delete");
        m_activate = m_library->Bind<HWX_ActivateDialogFunc>("HWX_ActivateDialog");
        m_lookUp = m_library->Bind<HWX_Word2PronunciationFunc>("HWX_Word2Pronunciation");
        m_register = m_library->Bind<HWX_RegistrationFunc>("HWX_Registration");
        m_version = m_library->Bind<HWX_GetVersionStringFunc>("HWX_GetVersionString");
        ASSERT_TRUE(m_init && m_delete && m_activate && m_lookUp && m_register && m_version);
    }

    static std::vector<QDialog*> RegistrationDialogs()
    {
        std::vector<QDialog*> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "CUserWordRegistrationDlg" && w->isVisible()) dialogs.push_back(qobject_cast<QDialog*>(w));
        }
        return dialogs;
    }

    std::unique_ptr<cx::DynamicLibrary> m_library;
    HWX_InitFunc m_init = nullptr;
    HWX_DeleteFunc m_delete = nullptr;
    HWX_ActivateDialogFunc m_activate = nullptr;
    HWX_Word2PronunciationFunc m_lookUp = nullptr;
    HWX_RegistrationFunc m_register = nullptr;
    HWX_GetVersionStringFunc m_version = nullptr;
};

TEST_F(HwxExportsTest, NothingWorksBeforeInit)
{
    char out[16];
    EXPECT_EQ(m_lookUp("hello", out, sizeof out), -1);
    EXPECT_EQ(m_register("hello", "h @"), HWX_DECLINED);
    int parent = 0;
    EXPECT_EQ(m_activate(&parent), 0);
    EXPECT_EQ(m_library->Symbol("_ZN22CUserDictionaryManager4InitEv"), nullptr);
    EXPECT_EQ(std::string(m_version()).rfind("Version 0.0.2.0 Bult 20", 0), 0u) << m_version();

    EXPECT_EQ(m_init(), 0);
    EXPECT_EQ(m_init(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
    EXPECT_EQ(m_register("hello", "h @"), HWX_NO_DICTIONARY);
    EXPECT_EQ(m_lookUp("hello", out, sizeof out), 0);
}

TEST_F(HwxExportsTest, TheUsersOwnWordsTakePrecedenceInTheLetterToSoundLibrary)
{
    SetCurrentDictionary("mine.udc");
    ASSERT_EQ(m_init(), 0);
    ASSERT_EQ(m_register("hello", "j e l @U"), 0);
    ASSERT_EQ(m_register("love", "l V v @"), 0);  // two vowels for a word sung on one syllable

    cx::DynamicLibrary k4ro("K4RO_ENG.DLL");
    ASSERT_TRUE(k4ro.IsLoaded()) << k4ro.Error();
    auto create = k4ro.Bind<k4roCreateFunc>("k4roCreate");
    auto createWithoutUdc = k4ro.Bind<k4roCreateFunc>("k4roCreateWithoutUDC");
    auto del = k4ro.Bind<k4roDeleteFunc>("k4roDelete");
    auto put = k4ro.Bind<k4roPutFunc>("k4roPut");
    auto get = k4ro.Bind<k4roGetFunc>("k4roGet");
    ASSERT_TRUE(create && createWithoutUdc && del && put && get);

    EXPECT_EQ(create(0), 0);
    EXPECT_EQ(create(0), 1);
    EXPECT_EQ(create(0), -1);
    const auto run = [&](int32_t h, const std::vector<std::string>& syllables) {
        return cxtest::Convert([&](const k4ro_in* in) { return put(h, in); }, [&](k4ro_out* out) { return get(h, out); },
                               syllables);
    };
    Records got = run(0, {"Hel-", "lo", "love"});
    EXPECT_EQ(got, (Records{{"Hel-", {"j", "e"}}, {"lo", {"l", "@U"}}, {"love", {"u:"}}})) << cxtest::PrintRecords(got);

    ASSERT_EQ(del(1), 0);
    ASSERT_EQ(createWithoutUdc(0), 1);
    got = run(1, {"hel-", "lo"});
    EXPECT_EQ(got, (Records{{"hel-", {"h", "@"}}, {"lo", {"l0", "@U"}}})) << cxtest::PrintRecords(got);
    EXPECT_EQ(del(0), 0);
    EXPECT_EQ(del(1), 0);
}

TEST_F(HwxExportsTest, TheDialogOpensOnTheGuiThreadOnceAndTheCallerGoesOn)
{
    cxtest::StartApplication();
    ASSERT_EQ(m_init(), 0);
    EXPECT_EQ(m_activate(nullptr), 0);
    QWidget parent;
    EXPECT_EQ(m_activate(&parent), 1);
    EXPECT_TRUE(RegistrationDialogs().empty());  // returned at once; the dialog opens later
    QApplication::processEvents();
    ASSERT_EQ(RegistrationDialogs().size(), 1u);
    EXPECT_EQ(m_activate(&parent), 1);
    QApplication::processEvents();
    EXPECT_EQ(RegistrationDialogs().size(), 1u);
    EXPECT_EQ(m_delete(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(RegistrationDialogs().empty());
    // Ended by the library: the registry value is left as it was.
    EXPECT_EQ(CUserDictionaryManager::ReadRegistryName(), "");
    cxtest::StopApplication();
}

}  // namespace
