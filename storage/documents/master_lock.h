// The master lock's password field. A document locked with a password keeps a salted one-way
// hash of it, never the password itself. Documents written by earlier versions may hold the
// password masked unit by unit instead; both forms are checked against a given password.
#pragma once

#include <cstdint>
#include <string>

// The field of a new lock: a marker, the salt and the digest, as text.
std::u16string HashLockPassword(const std::u16string& password);
// The same with a given salt (the tests repeat a field with it).
std::u16string HashLockPassword(const std::u16string& password, uint64_t salt);
// Whether the field holds the hashed form (else it is the masked form).
bool IsHashedLockField(const std::u16string& field);
// Whether the given password opens the lock the field keeps.
bool LockPasswordMatches(const std::u16string& field, const std::u16string& given);
// The masked form of a password, as earlier versions stored it.
std::u16string MaskLockPassword(const std::u16string& password);

// SHA-256 of the bytes into the 32-byte digest.
void Sha256(const uint8_t* data, size_t size, uint8_t digest[32]);
