// Natural numbers of up to 1024 bits (plus one spare digit) as arrays of
// 32-bit digits, least significant digit first. Arrays carry no length: each
// routine is told how many digits its operands have. An output may be the
// same array as an input everywhere. Nothing here allocates; scratch space is
// fixed-size on the stack, and counts beyond the limits below are refused
// (the routine then leaves its outputs unchanged).
#pragma once
#include <cstdint>

using korBigDigit = uint32_t;

constexpr int KOR_BIG_MAX_DIGITS = 33;                      // 1024 bits + 1 spare digit
constexpr int KOR_BIG_MAX_DOUBLE = 2 * KOR_BIG_MAX_DIGITS;  // products

// a (n digits) = big-endian byte string; bytes beyond n digits at the front are ignored.
void bigDecode(korBigDigit* a, int n, const uint8_t* bytes, int length);
// Writes a as exactly length big-endian bytes; higher digits are dropped.
void bigEncode(uint8_t* bytes, int length, const korBigDigit* a, int n);
void bigAssign(korBigDigit* a, const korBigDigit* b, int n);
void bigAssignZero(korBigDigit* a, int n);
korBigDigit bigAdd(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n);
korBigDigit bigSub(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n);
// a (2n digits) = b x c; n at most KOR_BIG_MAX_DIGITS.
void bigMult(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n);
// Shifts by 0..31 bits and returns the bits shifted out; 32 or more: a unchanged, 0.
korBigDigit bigLShift(korBigDigit* a, const korBigDigit* b, unsigned shift, int n);
korBigDigit bigRShift(korBigDigit* a, const korBigDigit* b, unsigned shift, int n);
// q (n digits) = c div d, r (m digits) = c mod d. n at most KOR_BIG_MAX_DOUBLE,
// m at most KOR_BIG_MAX_DIGITS. A zero divisor leaves q and r unchanged.
void bigDiv(korBigDigit* q, korBigDigit* r, const korBigDigit* c, int n, const korBigDigit* d, int m);
// a (m digits) = b (n digits) mod c (m digits).
void bigMod(korBigDigit* a, const korBigDigit* b, int n, const korBigDigit* c, int m);
// a = b x c mod d, all n digits.
void bigModMult(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, const korBigDigit* d, int n);
// a = b^c mod d; c has n digits, a, b and d have m. An exponent of 0 gives 1.
void bigModExp(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n, const korBigDigit* d, int m);
int bigCmp(const korBigDigit* a, const korBigDigit* b, int n);
bool bigZero(const korBigDigit* a, int n);
int bigDigits(const korBigDigit* a, int n);
int bigDigitBits(korBigDigit digit);
// The 64-bit product of x and y as out[1] (high) and out[0] (low).
void bigDigitMult(korBigDigit out[2], korBigDigit x, korBigDigit y);
// a = b - x * c, returns the borrow digit.
korBigDigit bigSubDigitMult(korBigDigit* a, const korBigDigit* b, korBigDigit x, const korBigDigit* c, int n);

// Overwrites memory that held key material so the compiler cannot drop it.
void bigWipe(void* p, unsigned long bytes);
