// The registration dialog's binding of the English letter-to-sound library: its states, the
// codes Put and Get answer in each, and the texts the user sees. Every test runs in a process
// of its own, so both letter-to-sound instances start free.
#include "pronounce/user_dictionary/LetterToSoundLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>

#include "HwxTestSupport.h"

namespace {

class LetterToSoundLibraryTest : public cxtest::HwxFixture {
protected:
    void SetUp() override
    {
        HwxFixture::SetUp();
        // Kept loaded to the end of the process: k4roCreate binds the user dictionary library,
        // whose platform state lives as long as the process.
        static void* const pinned = ::dlopen(cx::DynamicLibrary::Resolve("HWX.DLL").c_str(), RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
    }
};

TEST_F(LetterToSoundLibraryTest, StatesCodesAndTexts)
{
    struct Case {
        int mode;
        int32_t state;
        int32_t putResult;
        const char* text;  // null: none
    };
    const Case cases[] = {
        {1, 1, 0, nullptr},                     // the dialog's own: without the user dictionary
        {0, 1, 0, nullptr},                     // with it: the second instance
        {1, -7, 102, "create function abort"},  // both instances taken
        {2, -2, 101, "function not found"},     // no such mode
    };
    std::vector<std::unique_ptr<CLetterToSoundLibrary>> keep;
    for (const Case& c : cases) {
        auto binding = std::make_unique<CLetterToSoundLibrary>(1042, c.mode);
        EXPECT_EQ(binding->State(), c.state) << c.mode;
        k4ro_in in{};
        std::strcpy(in.text, "love");
        EXPECT_EQ(binding->Put(&in), c.putResult) << c.mode;
        k4ro_out out{};
        EXPECT_EQ(binding->Get(&out), c.state == 1 ? 0 : c.putResult) << c.mode;
        if (c.text == nullptr) {
            EXPECT_EQ(binding->GetErrorText(), nullptr);
        } else {
            EXPECT_STREQ(binding->GetErrorText(), c.text);
        }
        keep.push_back(std::move(binding));
    }
    // Destroying a binding frees its instance for the next.
    keep.erase(keep.begin());
    CLetterToSoundLibrary again(1042, 1);
    EXPECT_EQ(again.State(), 1);
}

}  // namespace
