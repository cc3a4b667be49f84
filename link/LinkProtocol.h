// The instrument link protocol: download and upload handlers of the transfer
// dialog, free of any window system.
//
// The transfer dialog (GUI) and tslink-cli both drive this one engine: they
// open the port, call Start, then feed it the port's receive events
// (RxChar), the 100 ms poll timer (TimerTick), Cancel (CancelClick) and line
// errors (LineError), and close when it asks them to (LinkHost::RequestClose).
//
// Download, per record: header byte in, 0xBB out, payload + additive
// checksum in (one blocking read), 0x00 (taken) or 0xFF (rejected) out; the
// instrument ends with 0xEE. Upload, per line: 0xAA out, 0xBB (binary) or
// 0xB7 (text) in, record out, checksum echo in, 0x00 or 0xFF out, and 0xEE
// after the last line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Sleeper.h"
#include "link/SerialPort.h"

// The dialog's waiting states; handlers set Busy first, so an event that
// comes while a handler runs, or after the end, does nothing. There is no
// state 2.
enum class LinkState : std::int32_t { Busy = 0, AwaitHeader = 1, AwaitRequest = 3, AwaitEcho = 4 };

// Bytes of the link.
constexpr std::uint8_t kHeaderAccepted = 0xBB;  // download: send the block
constexpr std::uint8_t kBlockAccepted = 0x00;   // block or echo matched
constexpr std::uint8_t kBlockRejected = 0xFF;   // block short/bad, echo wrong
constexpr std::uint8_t kEndOfTransfer = 0xEE;   // end (either side), or cancel
constexpr std::uint8_t kUploadPoll = 0xAA;      // upload: a record is ready
constexpr std::uint8_t kRequestBinary = 0xBB;   // upload: send binary record
constexpr std::uint8_t kRequestText = 0xB7;     // upload: send text record

constexpr std::size_t kTransferBufferSize = 130;

// One row of the download header table.
struct HeaderRow {
    std::uint8_t header;
    int type;   // 0..7
    int length; // payload bytes; the checksum byte follows
};
// Rows for types 0..7 in order.
const std::array<HeaderRow, 8>& HeaderTable();

// Scans the header table from type 0 up; false when the byte is no header.
bool LookupHeader(std::uint8_t header, int& type, int& length);

// Additive checksum: the bytes as unsigned values, summed modulo 256.
std::uint8_t BlockChecksum(const std::uint8_t* bytes, std::size_t count);

// The job side of a transfer: where a download hands each record it takes
// and where an upload finds the lines it sends, in the job's CoordUnit. The
// link builds no document: the job layer above implements this (a
// download's receiver, an upload's sender) and makes the job of what came.
class LinkJob {
public:
    virtual ~LinkJob() = default;
    virtual int CoordUnit() const = 0;
    // Appends one line to the line store.
    virtual void AppendLine(const std::string& line) = 0;
    // Appends one raw measurement record (42 bytes) to RawStream exactly as
    // received, then its listing lines to the line store (ListRawRecord).
    virtual void AppendRawRecord(const std::string& record) = 0;
    virtual void ClearRawStream() = 0;
    virtual void SetRawMode(int rawMode) = 0;
    // The line store, read by the upload.
    virtual std::size_t LineCount() const = 0;
    virtual std::string Line(std::size_t index) const = 0;
};

// Sees every record a download takes, before the instrument is told it was
// taken: the download journal keeps them on disk as they come.
class LinkRecordSink {
public:
    virtual ~LinkRecordSink() = default;
    // A header was accepted (0xBB goes out next). Its type has already set
    // the document kind, even if its block is then rejected.
    virtual void HeaderAccepted(int type) = 0;
    // A block passed its checksum: `payload` is its N bytes as received.
    virtual void RecordTaken(int type, const std::string& payload) = 0;
};

// What an accepted header of `type` does to the kind of the document the
// download makes: types 0 and 2 make a coordinate document (RawMode is left
// as it is); the others a measurement listing, RawMode 1 for raw records
// (type 7) and 0 for the rest. The last header decides.
void ApplyRecordKind(int type, int& coordMode, LinkJob& job);

// Hands a checked payload of `type` to the job: a coordinate line (types 0
// and 2, in the job's unit), listing lines (1, 3 to 6), or the raw record
// and its listing (7).
void HandOnRecord(int type, const std::string& payload, LinkJob& job);

// The window side of a transfer (the dialog, or the CLI's stand-in).
class LinkHost {
public:
    virtual ~LinkHost() = default;
    // Lets pending window events run once (Cancel may be clicked here).
    virtual void ProcessPendingEvents() = 0;
    // Asks the dialog to close once the running handler has returned; the
    // dialog honours it only while CloseAllowed() is true.
    virtual void RequestClose() = 0;
    // Label1: the status text; shown (painted) before this returns.
    virtual void ShowStatus(const std::string& text) = 0;
    // Label3: the count of records moved.
    virtual void ShowCount(int count) = 0;
    // Timer1 (100 ms upload poll) on or off.
    virtual void SetPollTimer(bool enabled) = 0;
};

// Texts of Label1.
extern const char* const kStatusTransferring; // "Transferring the data.Please wait..."
extern const char* const kStatusTerminated;   // "Transfer terminated."
extern const char* const kStatusCommError;    // "Communication error!"

class LinkProtocol {
public:
    // `coordMode` is the main window's CoordMode when the dialog is made; it
    // is handed back (possibly changed by a download) by TransferCoordMode.
    LinkProtocol(SerialPort& port, LinkJob& job, LinkHost& host, Sleeper& sleeper, int coordMode);

    // The port is open: clears both buffers and waits for the instrument
    // (download: AwaitHeader, RawStream emptied; upload: AwaitRequest with
    // the poll timer on).
    void Start(bool upload);

    // The port's receive event: `count` is the number of bytes waiting when
    // the handler runs. A count of 0 (the bytes were taken meanwhile) does
    // nothing.
    void RxChar(std::size_t count);

    // Timer1: clears both buffers and sends the poll byte (upload, until
    // the first answer).
    void TimerTick();

    // Button1 (Cancel): sets CancelRequested and asks to close.
    void CancelClick();

    // The port reported a line error: "Communication error!", 2000 ms pause,
    // close. Nothing is sent, and nothing that arrives later is handled.
    void LineError();

    // The download hands every header it accepts and every record it takes
    // to `sink` (nullptr: none).
    void SetRecordSink(LinkRecordSink* sink) { sink_ = sink; }

    // Upload: after `limit` refused echoes of one record (a wrong checksum
    // or several bytes where one was expected) the engine gives up as a
    // Cancel at that point would: the 0xFF goes out and the dialog closes.
    // 0 (the default): offer the record again for as long as it takes.
    void SetEchoRefusalLimit(int limit) { echoRefusalLimit_ = limit; }

    // The dialog closes: pending events run (the last label is painted),
    // then the 2000 ms pause. Returns the CoordMode to hand back.
    int FormClose();

    // True when the engine waits for bytes and some are waiting: the event
    // loop dispatches RxChar again (an event raised while a handler was busy
    // is not repeated by the port).
    bool NeedsDispatch();

    LinkState State() const { return linkState_; }
    bool CloseAllowed() const { return closeAllowed_; }
    bool CloseRequested() const { return closeRequested_; }
    bool CancelRequested() const { return cancelRequested_; }
    bool PollTimerEnabled() const { return timerEnabled_; }
    bool Finished() const { return finished_; }
    // The upload gave up on line UploadIndex() after its echo refusals.
    bool GaveUp() const { return gaveUp_; }
    int TransferCount() const { return transferCount_; }
    int TransferCoordMode() const { return transferCoordMode_; }
    std::size_t UploadIndex() const { return uploadIndex_; }
    std::size_t RxCount() const { return rxCount_; }

    // The download handlers and the upload handlers, as the dispatcher calls
    // them. Public so tests can reach each step.
    void ReceiveHeader();
    void ReceiveBlock(int type, int length);
    void ReceiveRequest();
    void SendRecord(bool binary);
    void ReceiveEcho();

private:
    void RequestClose();
    void SetTimer(bool enabled);
    // Answer to a request or echo that was not exactly one byte: all waiting
    // bytes go, 0xFF, 100 ms, a new poll; the same line is offered again.
    void RejectExchange();
    // Reads the one waiting byte; false when it is not there any more.
    bool ReadOneByte(std::uint8_t& byte);
    // Counts a refused echo of the line on offer; true when it was the
    // last one the limit allows.
    bool LastEchoRefusal();
    // Ends the upload after the last refusal, as a Cancel would there.
    void GiveUp();

    SerialPort& port_;
    LinkJob& job_;
    LinkHost& host_;
    Sleeper& sleeper_;

    LinkState linkState_ = LinkState::Busy;
    std::size_t rxCount_ = 0;
    int transferCount_ = 0;
    std::size_t uploadIndex_ = 0;
    bool cancelRequested_ = false;
    std::uint8_t pollByte_ = kUploadPoll;
    bool closeAllowed_ = true;
    int transferCoordMode_ = 1;
    std::size_t uploadLength_ = 0;
    bool timerEnabled_ = false;
    bool closeRequested_ = false;
    bool lineError_ = false;
    bool finished_ = false; // 0xEE received or sent after the last line
    bool gaveUp_ = false;
    int echoRefusalLimit_ = 0;
    int echoRefusals_ = 0; // of the line being offered
    LinkRecordSink* sink_ = nullptr;
    std::array<std::uint8_t, kTransferBufferSize> transferBuffer_{};
};
