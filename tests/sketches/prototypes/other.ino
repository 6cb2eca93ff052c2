// SPDX-License-Identifier: MIT
// The sketch's second file, which comes after the main one.
long fromTheOtherFile() { return 42L; }
