// ISAM engine error codes, their classes and texts, and the mapping of
// operating-system (DOS) errors to engine codes.
//
// The codes and texts appear in the BBS's logs and are compared by other
// modules (error classes decide retries); never renumber them. This module
// holds no state: the engine's status lives in IsamEngineState.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The engine codes the engine itself produces. Other codes in the text table
// (IsamErrorMessage) belong to operations this program does not use.
enum IsamErrorCode : std::uint16_t {
  kIsamNoError = 0,
  kIsamInvalidPath = 9900,
  kIsamTooManyOpenFiles = 9901,
  kIsamFileNotFound = 9903,
  kIsamInvalidHandle = 9904,
  kIsamInvalidAccess = 9908,
  kIsamPageBufferTooSmall = 10000,
  kIsamSaveModeAddRecRepaired = 10001,
  kIsamSaveModeDeleteRecRepaired = 10002,
  kIsamSaveModeAddKeyRepaired = 10003,
  kIsamSaveModeDeleteKeyRepaired = 10004,
  kIsamSaveModePutRecRepaired = 10005,
  kIsamSaveModeCommitRepaired = 10006,  // the commit of a lock period failed and was undone
  kIsamFileDefect = 10010,
  kIsamBadRecordLength = 10020,
  kIsamBadNumberOfKeys = 10050,
  kIsamCreateKeyTooLong = 10055,
  kIsamTooManyKeysOrReadError = 10060,
  kIsamReadOnly = 10065,
  kIsamReadError = 10070,
  kIsamWriteError = 10075,
  kIsamNotOpen = 10080,
  kIsamDriveNotReady = 10110,
  kIsamPageSizeIncompatible = 10120,
  kIsamMaxKeyLenTooSmall = 10121,
  kIsamKeyTooLong = 10125,
  kIsamRecordZero = 10130,
  kIsamRecordOutOfRange = 10135,
  kIsamAccessError = 10140,
  kIsamNotClosed = 10160,
  kIsamInvalidKeyNumber = 10164,
  kIsamInconsistent = 10170,
  kIsamRepairFailed = 10180,
  kIsamExtendHandlesFailed = 10192,
  kIsamNoMatchingKey = 10200,
  kIsamNoKeyFound = 10210,
  kIsamDeleteKeyNotFound = 10220,
  kIsamDuplicateKey = 10230,
  kIsamNoLargerKey = 10250,
  kIsamSequentialNotAllowed = 10255,
  kIsamTooManyAccesses = 10306,
  kIsamNetInitError = 10310,
  kIsamCloseLockRemains = 10322,
  kIsamFileBlockLockFailed = 10330,
  kIsamFileBlockUnlockFailed = 10340,
  kIsamOperationUnlockFailed = 10341,
  kIsamOpenUnlockFailed = 10342,
  kIsamOpenLockPrevents = 10355,
  kIsamLockPreventsNet = 10397,
  kIsamMustBeLocked = 10398,
  kIsamLockPreventsRead = 10399,
  kIsamNoRepairReadOnly = 10430,
  kIsamNoDiaInReadOnly = 10440,
  kIsamInvalidFileBlock = 10445,
  kIsamAlreadyInitialized = 10450,
  kIsamNotInitialized = 10455,
};

// The text for an engine code ("" for a code without one).
std::string IsamErrorMessage(std::uint16_t code);

// 0 no error, 1 nothing found, 2 try again later, 3 save-mode failure
// repaired, 4 fatal.
int IsamErrorClassOf(std::uint16_t code);

// What the engine was doing when the operating system failed; the mapping
// of a DOS error depends on it. The values are the DOS function numbers kept
// in IsamDOSFunc.
enum class IsamDosOp : std::uint8_t {
  kCreate = 0x3C,
  kOpen = 0x3D,
  kClose = 0x3E,
  kRead = 0x3F,
  kWrite = 0x40,
  kDelete = 0x41,
  kSeek = 0x42,
  kLock = 0x5C,
};

// The engine code for a DOS error code of a failed operation.
std::uint16_t IsamCodeForDosError(int dos_error, IsamDosOp op);

}  // namespace qv
