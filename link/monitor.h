#pragma once
#include <cstdint>

// Constants of the monitor protocol shared by the host links and the simulated board.
namespace kavri::monitor {

// First byte of the monitor's code at 0000h (a DI instruction). The host takes the monitor as
// present and idle only when it reads this byte there.
inline constexpr std::uint8_t kIdByte = 0xF3;
// RST 08h, written over the first byte of every breakpoint while a program runs fast.
inline constexpr std::uint8_t kBreakpointOpcode = 0xCF;

// The monitor's code with its restart vectors fills 0000h up to this size.
inline constexpr std::uint16_t kCodeSize = 0x40;

inline constexpr std::uint16_t kDefaultRegisterBlock = 0x8105;
inline constexpr std::uint16_t kDefaultRealTimeStart = 0x8120;
inline constexpr std::uint16_t kMailboxData = 0x7D00;
// Bytes of the mailbox's data area: the most ports one exchange reads or writes.
inline constexpr std::uint16_t kMailboxDataSize = 255;
inline constexpr std::uint16_t kMailboxCommand = 0x7F90;
inline constexpr std::uint16_t kMailboxFirstPort = 0x7F91;
inline constexpr std::uint16_t kMailboxPortCount = 0x7F92;
inline constexpr std::uint8_t kMailboxReadPorts = 0xFC;
inline constexpr std::uint8_t kMailboxWritePorts = 0xFD;

// Run-control channel bytes.
inline constexpr std::uint8_t kAttention = 0x55;
inline constexpr std::uint8_t kResetPrefix = 0x00;
inline constexpr std::uint8_t kStep = 0x03;  // also the stop byte while a program runs
inline constexpr std::uint8_t kRealTime = 0x04;
inline constexpr std::uint8_t kCapture = 0x05;
inline constexpr std::uint8_t kGoBreakpoints = 0x06;
inline constexpr std::uint8_t kGoFree = 0x07;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kMemoryFrame = 0x01;
inline constexpr std::uint8_t kMemWriteBlock = 0x00;
inline constexpr std::uint8_t kMemReadByte = 0x01;
inline constexpr std::uint8_t kMemWriteByte = 0x02;
inline constexpr std::uint8_t kMemReadBlock = 0x03;

// Memory-access channel bytes.
inline constexpr std::uint8_t kControlLines = 0x06;
inline constexpr std::uint8_t kWriteByte = 0x07;
inline constexpr std::uint8_t kReadByte = 0x08;
inline constexpr std::uint8_t kWriteBlock = 0x0B;
inline constexpr std::uint8_t kReadBlock = 0x0C;

}  // namespace kavri::monitor
