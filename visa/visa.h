#pragma once
// The VISA calls the program uses, with the standard names, types and status values of the
// IVI VISA standard (VPP-4.3), implemented by this library over the backends of visa/backend.h:
//   - usbtmc: the Linux kernel driver's /dev/usbtmcN, resources "USB0::0xVVVV::0xPPPP::SERIAL::INSTR";
//   - gpib: linux-gpib's libgpib, loaded at run time when installed, resources "GPIBb::pad::INSTR";
//   - or, in their place, the backends the program hands in (its simulated bench, when
//     FERRODESK_SIM is set) or a test installs (visa/sim_control.h).
// There is no viPrintf: a command is written byte for byte with viWrite, so no text is ever
// used as a format string.
//
// Handles: every resource manager, session and find list gets a handle that is never used
// again within the run; a closed handle is refused with VI_ERROR_INV_OBJECT.
// Every call may be made from any thread (one lock serialises them); the program makes them
// from its GUI thread and each blocks until done or timed out.
//
// FERRODESK_VISA_TRACE=<file> writes one line per open, write, read (with status), clear,
// time-out change and close, with the time and the resource string ("-" for standard error).
#include <cstdint>

typedef unsigned int ViUInt32;
typedef ViUInt32* ViPUInt32;
typedef signed int ViInt32;
typedef ViInt32* ViPInt32;
typedef unsigned short ViUInt16;
typedef ViUInt16* ViPUInt16;
typedef signed short ViInt16;
typedef unsigned char ViByte;
typedef ViByte* ViPByte;
typedef char ViChar;
typedef ViChar* ViPChar;
typedef ViUInt16 ViBoolean;
typedef std::uint64_t ViUInt64;

typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViSession* ViPSession;
typedef ViObject ViFindList;
typedef ViFindList* ViPFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt64 ViAttrState; // 64 bits, as on every 64-bit VISA
typedef ViUInt32 ViAccessMode;

typedef ViPChar ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViPByte ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViPByte ViPBuf;
typedef void* ViAddr;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_FIND_BUFLEN 256
#define VI_NO_LOCK 0
#define VI_TMO_IMMEDIATE 0x0UL
#define VI_TMO_INFINITE 0xFFFFFFFFUL

// Completion codes.
#define VI_SUCCESS ((ViStatus)0)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005L)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006L)
#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082L)

// Error codes (negative).
#define VI_ERROR ((ViStatus)0x80000000UL)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000UL)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EUL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010UL)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011UL)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012UL)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013UL)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DUL)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EUL)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FUL)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067UL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CUL)
#define VI_ERROR_NLISTENERS ((ViStatus)0xBFFF005FUL)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071UL)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072UL)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)

// Attributes.
#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001UL)
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002UL)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176UL)

// Interface types (VI_ATTR_INTF_TYPE).
#define VI_INTF_GPIB 1
#define VI_INTF_USB 7

#ifdef __cplusplus
extern "C" {
#endif

// Opens a session to the default resource manager. Several may be open at once; each owns the
// sessions and find lists opened through it. Always VI_SUCCESS unless vi is null
// (VI_ERROR_USER_BUF).
ViStatus viOpenDefaultRM(ViPSession vi);

// Searches the resources of the active backends for those whose whole resource string matches
// the VISA regular expression expr, case-insensitively: '?' any one character, '*' / '+' zero /
// one or more of what precedes, [abc] [0-9] one of a set, [!abc] or [^abc] one not in the set,
// (a|b) alternatives, '\' makes the next character literal. "?*INSTR" thus matches anything
// ending in INSTR. On a match: VI_SUCCESS, *retCnt the number of matches, instrDesc (at least
// VI_FIND_BUFLEN bytes) the first resource string, *findList a new find list (owned by sesn)
// for viFindNext. No match: VI_ERROR_RSRC_NFOUND, *retCnt 0, instrDesc empty, *findList
// VI_NULL. A bad expression: VI_ERROR_INV_EXPR. Searching again with the same expression
// restarts from the first resource. retCnt and findList may be null.
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList findList, ViPUInt32 retCnt,
                    ViChar instrDesc[]);

// The next resource string of a find list into instrDesc (VI_FIND_BUFLEN bytes). After the last
// one: VI_ERROR_RSRC_NFOUND and an empty instrDesc.
ViStatus viFindNext(ViFindList findList, ViChar instrDesc[]);

// Opens a session to a resource through resource manager sesn. accessMode must be VI_NO_LOCK
// (0) and openTimeout is not used. A resource may have several sessions at once, each with its
// own time-out (2000 ms to start with). VI_ERROR_RSRC_NFOUND when no backend has the resource,
// VI_ERROR_INV_RSRC_NAME for a name that is no resource string.
ViStatus viOpen(ViSession sesn, ViConstRsrc rsrcName, ViAccessMode accessMode, ViUInt32 openTimeout,
                ViPSession vi);

// Closes a session, a find list or a resource manager. Closing a resource manager closes every
// session and find list opened through it. Closing a closed (or never opened) handle returns
// VI_ERROR_INV_OBJECT and changes nothing; VI_NULL gives VI_WARN_NULL_OBJECT.
ViStatus viClose(ViObject vi);

// VI_ATTR_TMO_VALUE of a session: its own I/O time-out in milliseconds (0 to VI_TMO_INFINITE);
// it stays until set again or the session closes. Other attributes: VI_ERROR_NSUP_ATTR;
// VI_ERROR_ATTR_READONLY for the read-only ones below.
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);

// VI_ATTR_TMO_VALUE (ViUInt32), VI_ATTR_RSRC_NAME (ViChar[VI_FIND_BUFLEN]), VI_ATTR_RSRC_CLASS
// ("INSTR"), VI_ATTR_INTF_TYPE (ViUInt16: VI_INTF_USB or VI_INTF_GPIB), VI_ATTR_INTF_NUM
// (ViUInt16, the board) of a session. A resource manager answers VI_ATTR_TMO_VALUE too.
// The time-out is the one the bus applies (USB raises anything under 100 ms to 100 ms).
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);

// Writes count bytes as one whole message: END (USB EOM, GPIB EOI) goes with the last byte, no
// terminator is added. *retCount (may be null) gets the bytes written. VI_ERROR_TMO when the
// instrument does not take them within the session's time-out, VI_ERROR_CONN_LOST when it is
// gone.
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 retCount);

// Reads into buf at most count bytes. Ends with VI_SUCCESS at the end of the instrument's
// message (END), or with VI_SUCCESS_MAX_CNT when count bytes arrived first: the rest of the
// message stays for the next viRead. With nothing to read it waits the session's time-out and
// returns VI_ERROR_TMO with *retCount 0 (on a simulated bench: on its virtual clock). No
// byte is ever written past buf + count. retCount may be null.
ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 count, ViPUInt32 retCount);

// Device clear (USBTMC INITIATE_CLEAR, GPIB SDC): the instrument discards its pending input and
// output, so an outstanding reply (such as a pipelined "read?") is gone.
ViStatus viClear(ViSession vi);

#ifdef __cplusplus
}
#endif
