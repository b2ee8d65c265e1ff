// The built-in pronouncing dictionary, generated at build time by tools/mkpronounce: lines of
// "WORD  symbols", sorted by word, each ending in a line feed. Constant data, any thread.
#pragma once

extern const char kBuiltInDictionaryText[];
extern const unsigned long kBuiltInDictionarySize;   // bytes, without the final NUL
extern const unsigned long kBuiltInDictionaryLines;
