// The English letter-to-sound library with its real built-in dictionary: the time and resident
// memory of loading the library (the dictionary read into its table, both contexts made), the
// dictionary lookup of a word, and the conversion of a lyric syllable through the exports.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/BuiltInDictionary.h"
#include "pronounce/letter_to_sound/K4ro.h"
#include "pronounce/letter_to_sound/PronouncingDictionary.h"

namespace {

long ResidentKilobytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Every 37th word of the dictionary, and some that are not in it.
std::vector<std::string> SampleWords(const CPronouncingDictionary& dictionary)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < dictionary.Size(); i += 37) words.emplace_back(dictionary.At(i).word);
    for (const char* missing : {"XQZZV", "CANTORIXES", "ZZZZZZ", "AAAAAAA"}) words.emplace_back(missing);
    return words;
}

void BM_LoadLibrary(benchmark::State& state)
{
    const std::string path = cx::DynamicLibrary::Resolve("K4RO_ENG.DLL").string();
    long grown = 0;
    for (auto _ : state) {
        const long before = ResidentKilobytes();
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            state.SkipWithError(::dlerror());
            return;
        }
        // The first load shows it whole; later ones reuse the heap that the previous one freed.
        grown = std::max(grown, ResidentKilobytes() - before);
        state.PauseTiming();
        ::dlclose(handle);
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = static_cast<double>(grown) / 1024.0;
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DictionaryLookup(benchmark::State& state)
{
    static const CPronouncingDictionary dictionary(std::string_view(kBuiltInDictionaryText, kBuiltInDictionarySize));
    static const std::vector<std::string> words = SampleWords(dictionary);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.Find(words[i]));
        if (++i == words.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictionaryLookup);

void BM_ConvertSyllable(benchmark::State& state)
{
    cx::DynamicLibrary library("K4RO_ENG.DLL");
    auto create = library.Bind<k4roCreateFunc>("k4roCreateWithoutUDC");
    auto del = library.Bind<k4roDeleteFunc>("k4roDelete");
    auto put = library.Bind<k4roPutFunc>("k4roPut");
    auto get = library.Bind<k4roGetFunc>("k4roGet");
    if (create == nullptr || del == nullptr || put == nullptr || get == nullptr) {
        state.SkipWithError("k4ro_eng is missing");
        return;
    }
    const int32_t handle = create(0);
    const char* const lyric[] = {"hel-", "lo", "my", "love", "sing-", "ing", "a", "song", "to-", "night"};
    size_t i = 0;
    k4ro_out out{};
    for (auto _ : state) {
        k4ro_in in{};
        std::strncpy(in.text, lyric[i], sizeof in.text - 1);
        put(handle, &in);
        while (get(handle, &out) == 0) benchmark::DoNotOptimize(out);
        if (++i == std::size(lyric)) i = 0;
    }
    del(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertSyllable);

}  // namespace
