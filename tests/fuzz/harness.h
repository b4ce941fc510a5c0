#pragma once

#include <cstddef>
#include <cstdint>

// Both fuzz targets run one small language of operations over a row source
// and check every result against the database itself. They differ in what
// a line that names no operation is taken for.
//
// An input is lines. "!T" as the first line works on Teoria (long texts, an
// integer column) instead of Leksika. An operation line is "!" and a letter:
//   F<text>          setFilter(text)
//   S<f><literal>    setFilter of the well-formed text f='literal'
//   + / -            setFiltered(true / false)
//   O                close and open again
//   C<text>          close, setFilter(text) while closed, open
//   L<f><o><key>     locate(f, key, options o: 0 none, 1 case, 2 partial, 3 both)
//   K<f><o><t><n>    locate with a key made from row n's value: t is e (as is),
//                    u (upper case), l (lower case), y (ё and е swapped),
//                    1-9 (that many leading characters), n (null), i (a number)
//   N<c>             first (f), next (n), prior (p), last (l), a digit: moveTo
//   E<f><value>      edit the current row, set f, post
//   I<f><value>      insert, set f, post
//   P<f><n>          insert, set f to word n, leave it to the next move
//   D / R            delete the current row / every row in view
// f is a field: a digit picks one by position, a letter a-j the same name in
// capitals, anything else a name the table lacks. Texts are UTF-8 with the
// escapes \n \r \t \0, \uXXXX (one UTF-16 unit, half a pair too), \wNN (word
// NN of the list the rows are made of), \N (null) and \\.
namespace Fuzz {

enum class PlainLine { Filter, LocateKey };

// A QCoreApplication and a database with varied rows, once per process.
void initialize(int *argc, char ***argv);

// Runs one input on a fresh row source inside a transaction that is rolled
// back; a fault aborts with a description, which libFuzzer reports.
void run(const uint8_t *data, size_t size, PlainLine plain);

} // namespace Fuzz
