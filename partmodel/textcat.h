// Text catalogues: the main and second catalogues (?TXT/texte.$QRLLANG and
// ?TXT/textg.$QRLLANG, 400 lines of 70 characters with a length in columns
// 71-72) loaded once into tbtext, and chtext, which answers a line of any
// text file from a cache of up to 10 files sharing 1000 lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace partmodel {

constexpr int TB_LINES = 400;
constexpr int TB_WIDTH = 70;

struct TextTable {
    char text[2][TB_LINES][TB_WIDTH];
    int length[2][TB_LINES];
    int count[2];
    bool loaded[2];
};
// Shared by name; catalogue 0 is the main one, 1 the second.
extern TextTable tbtext;

void litexte();
void litextg();
// Line n (from 1) of catalogue c (0 or 1) without the length rules; empty
// beyond the lines loaded.
std::string_view catalogue_line(int c, int n);

// Line n of a text file: the text cut or padded to len, its length without
// trailing blanks; a "No text in file" message when there is no such line.
void chtext(std::string_view file, int n, char* text, std::size_t len, int& length);
void chtexte(int n, char* text, std::size_t len, int& length);
void chtextg(int n, char* text, std::size_t len, int& length);

// Loads a text file into lines of linelen characters (array of capacity
// lines). status: 1 no such file; 0; -1 more lines than the capacity (count
// then tells how many were seen); or the open's status.
void lirtxt(std::string_view name, char* array, std::size_t linelen, int capacity, int& count, int& status);
// lirtxt on "CFG?" + the name.
void lirtxcfg(std::string_view name, char* array, std::size_t linelen, int capacity, int& count, int& status);

// Forgets the catalogues and the cache. For tests.
void textcat_reset_for_tests();

}  // namespace partmodel
