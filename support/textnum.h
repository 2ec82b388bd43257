// Text and number routines over fixed-length blank-padded texts (buffer and
// declared length), and the names of the tool-path files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Length without trailing blanks (only code 32 is trimmed).
int longch(const char* text, std::size_t len);
// The character, upper-cased when it lies from 'a' to 'z'.
void majcar(char& out, char in);
// Upper-cases the text up to its last non-blank character.
void majchn(char* text, std::size_t len);
// Moves the characters from position start + n (from 1) onward n places
// left, blanks at the end; nothing when n <= 0.
void decalg(char* text, std::size_t len, int start, int n);
// Removes the leading blanks.
void cadrag(char* text, std::size_t len);
// Removes every character that does not sort above the blank, keeps at most
// 200; count is the number kept.
void supblc(char* text, std::size_t len, int& count);
// 1 for '0' to '9'.
int estchf(char c);
// Whether the text is an integer (kind 0) or a real (kind 1).
int estnum(const char* text, std::size_t len, int kind);
// Characters of the integer in a 9-wide field (sign included), as '1'..'9'.
void nbchif(char& out, int n);
// The integer, exact, left-justified in 10 characters (asterisks when it
// needs more).
void ientch(char* text10, int n);
// The real rounded to d decimals, left-justified in 30 characters.
void reelch(char* text30, float x, int d);
// Value of a hexadecimal text.
int hexent(const char* text, std::size_t len);
// Blank-separated words into words[i * wordlen .. ) for i below maxwords.
void decoup(const char* text, std::size_t len, int maxwords, char* words, std::size_t wordlen, int& count);
// The value with d decimals right-justified in w - 1 characters and a blank
// last, and that text read back into out.
void round_real(float value, int d, char* text, std::size_t w, float& out);
// Expanded name of the file of tool path n with the extension, left-justified
// into name[0..len).
void nomout(int n, char* name, std::size_t len, std::string_view ext);
// The tool-path number as text without blanks.
void numout(int n, const char* sep2, char* text, std::size_t len);

// String forms of the above for C++ callers.
std::string nomout(int n, std::string_view ext);

}  // namespace support
