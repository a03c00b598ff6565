#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers over UTF-8 text. "Characters" are Unicode scalar values; white space is
// the Unicode White_Space property; lower-casing is ICU's full (not simple) mapping.
namespace fen {

// Decodes the next scalar value at `pos` and advances it; invalid bytes give U+FFFD and
// advance by one byte.
char32_t next_char(std::string_view s, size_t& pos);
void append_char(std::string& out, char32_t c);

bool is_white_space(char32_t c);
// Unicode alphabetic or numeric.
bool is_letter_or_digit(char32_t c);

// Trims Unicode white space from both ends.
std::string_view trim(std::string_view s);
// Splits at runs of Unicode white space; empty pieces are dropped.
std::vector<std::string_view> split_white_space(std::string_view s);

// Number of scalar values.
size_t char_count(std::string_view s);
// The first `n` scalar values.
std::string_view first_chars(std::string_view s, size_t n);
// Scalar values as a vector, for index arithmetic by character.
std::u32string to_chars(std::string_view s);
std::string from_chars(std::u32string_view s);

// Full Unicode lower-casing (the root locale).
std::string to_lower(std::string_view s);

// Compared as SQLite's NOCASE compares: A–Z as a–z, every other byte as it is.
bool ascii_nocase_equal(std::string_view a, std::string_view b);
bool ascii_nocase_less(std::string_view a, std::string_view b);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view s);
// Replaces every ill-formed sequence by U+FFFD.
std::string make_valid_utf8(std::string_view s);

// Text for the clipboard's STRING name: Latin-1, with '?' for characters it cannot hold.
std::string utf8_to_latin1(std::string_view utf8);
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace fen
