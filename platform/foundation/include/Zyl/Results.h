/*
 * Sorts result codes by sign alone, which works because each failure constant has its top bit set
 * before the cast to signed.
 */
#pragma once
// 32-bit result codes: 0 is success, negative is failure.
#include <cstdint>

namespace Zyl {

using ResultCode = std::int32_t;

inline constexpr ResultCode kResult_Success = 0;
// The cast turns 0xa00f0001 into -1609629695, so Failed answers true.
inline constexpr ResultCode kResult_Failure = static_cast<ResultCode>(0xa00f0001u);
inline constexpr ResultCode kResult_FileNotFound = static_cast<ResultCode>(0xa00f0003u);
inline constexpr ResultCode kResult_NotSupported = static_cast<ResultCode>(0xa00f000cu);
inline constexpr ResultCode kResult_NoInterface = static_cast<ResultCode>(0xa00a0001u);
inline constexpr ResultCode kResult_OpenFailed = static_cast<ResultCode>(0xa00703e9u);

// Positive codes pass too, unlike a comparison with kResult_Success.
inline constexpr bool Succeeded(ResultCode r) { return r >= 0; }
inline constexpr bool Failed(ResultCode r) { return r < 0; }

}  // namespace Zyl
