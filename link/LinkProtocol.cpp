#include "link/LinkProtocol.h"

#include <chrono>
#include <thread>

#include "link/InstrumentCodec.h"

const char* const kStatusTransferring = "Transferring the data.Please wait...";
const char* const kStatusTerminated = "Transfer terminated.";
const char* const kStatusCommError = "Communication error!";

void RealSleeper::Sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

RealSleeper& RealSleeper::Instance() {
    static RealSleeper sleeper;
    return sleeper;
}

const std::array<HeaderRow, 8>& HeaderTable() {
    static const std::array<HeaderRow, 8> table = {{
        {0xAA, 0, 32}, // binary coordinate record
        {0xAF, 1, 51}, // binary observation record
        {0x06, 2, 53}, // text coordinate record (PT,CODE,N,E,Z)
        {0xA0, 3, 56}, // text point record
        {0xA1, 4, 47}, // text distance observation
        {0xA2, 5, 39}, // text angle observation
        {0xA3, 6, 56}, // text station record
        {0xA8, 7, 42}, // raw measurement record
    }};
    return table;
}

bool LookupHeader(std::uint8_t header, int& type, int& length) {
    for (const HeaderRow& row : HeaderTable()) {
        if (row.header == header) {
            type = row.type;
            length = row.length;
            return true;
        }
    }
    return false;
}

std::uint8_t BlockChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

LinkProtocol::LinkProtocol(SerialPort& port, LinkJob& job, LinkHost& host, Sleeper& sleeper,
                           int coordMode)
    : port_(port), job_(job), host_(host), sleeper_(sleeper), transferCoordMode_(coordMode) {}

void LinkProtocol::Start(bool upload) {
    port_.ClearBuffer(true, true);
    closeAllowed_ = true;
    cancelRequested_ = false;
    if (upload) {
        uploadIndex_ = 0;
        pollByte_ = kUploadPoll;
        SetTimer(true);
        linkState_ = LinkState::AwaitRequest;
    } else {
        linkState_ = LinkState::AwaitHeader;
        job_.ClearRawStream();
    }
}

void LinkProtocol::RxChar(std::size_t count) {
    // After the end of a transfer (or a line error) nothing the instrument
    // sends is handled, even when the close has not been carried out yet.
    if (closeRequested_ || lineError_) return;
    // An event whose bytes were already taken (read inside a block read, or
    // cleared by a poll) is no receive event: acting on it would clear the
    // next byte the instrument sends.
    if (count == 0) return;
    rxCount_ = count;
    switch (linkState_) {
    case LinkState::AwaitHeader: ReceiveHeader(); break;
    case LinkState::AwaitRequest: ReceiveRequest(); break;
    case LinkState::AwaitEcho: ReceiveEcho(); break;
    case LinkState::Busy: break;
    }
}

void LinkProtocol::TimerTick() {
    if (!timerEnabled_ || closeRequested_ || lineError_) return;
    port_.ClearBuffer(true, true);
    port_.WriteByte(pollByte_);
}

void LinkProtocol::CancelClick() {
    cancelRequested_ = true;
    RequestClose();
}

void LinkProtocol::LineError() {
    if (lineError_) return;
    lineError_ = true;
    SetTimer(false);
    linkState_ = LinkState::Busy;
    host_.ShowStatus(kStatusCommError);
    sleeper_.Sleep(2000);
    RequestClose();
}

int LinkProtocol::FormClose() {
    SetTimer(false);
    host_.ProcessPendingEvents();
    sleeper_.Sleep(2000);
    return transferCoordMode_;
}

bool LinkProtocol::NeedsDispatch() {
    if (closeRequested_ || lineError_) return false;
    if (linkState_ == LinkState::Busy) return false;
    return port_.BytesWaiting() > 0;
}

void LinkProtocol::RequestClose() {
    closeRequested_ = true;
    host_.RequestClose();
}

void LinkProtocol::SetTimer(bool enabled) {
    if (timerEnabled_ == enabled) return;
    timerEnabled_ = enabled;
    host_.SetPollTimer(enabled);
}

bool LinkProtocol::ReadOneByte(std::uint8_t& byte) {
    // The byte counted when the handler started may be gone (a poll clears
    // the input): never act on a byte that was not read, and never block
    // for one that is not there.
    if (port_.BytesWaiting() == 0) return false;
    return port_.Read(&byte, 1) == 1;
}

// ---------------------------------------------------------------------------
// Download

void LinkProtocol::ReceiveHeader() {
    linkState_ = LinkState::Busy;
    if (rxCount_ != 1) {
        // Several bytes (a header and its block sent without waiting, or
        // noise): all of them go, no reply; the instrument sends the header
        // again.
        port_.ClearBuffer(true, true);
        linkState_ = LinkState::AwaitHeader;
        return;
    }
    host_.ProcessPendingEvents();
    if (lineError_) return;
    if (cancelRequested_) {
        port_.WriteByte(kEndOfTransfer);
        RequestClose();
        return;
    }
    std::uint8_t header = 0;
    if (!ReadOneByte(header)) {
        port_.ClearBuffer(true, true);
        linkState_ = LinkState::AwaitHeader;
        return;
    }
    if (header == kEndOfTransfer) {
        finished_ = true;
        host_.ShowStatus(kStatusTerminated);
        RequestClose();
        return;
    }
    int type = 0;
    int length = 0;
    if (!LookupHeader(header, type, length)) {
        port_.ClearBuffer(true, true);
        linkState_ = LinkState::AwaitHeader;
        return;
    }
    ApplyRecordKind(type, transferCoordMode_, job_);
    if (sink_) sink_->HeaderAccepted(type);
    // The instrument sends the block right after 0xBB, so the input buffer
    // is cleared before that byte goes out; clearing it afterwards could
    // throw the start of the block away.
    port_.ClearBuffer(true, false);
    port_.WriteByte(kHeaderAccepted);
    ReceiveBlock(type, length);
}

void LinkProtocol::ReceiveBlock(int type, int length) {
    closeAllowed_ = false;
    const std::size_t n = static_cast<std::size_t>(length);
    const std::size_t got = port_.Read(transferBuffer_.data(), n + 1);
    if (got != n + 1) {
        port_.WriteByte(kBlockRejected);
        linkState_ = LinkState::AwaitHeader;
        closeAllowed_ = true;
        return;
    }
    std::uint8_t reply = kBlockRejected;
    if (BlockChecksum(transferBuffer_.data(), n) == transferBuffer_[n]) {
        reply = kBlockAccepted;
        transferBuffer_[n] = 0;
        const std::string payload(reinterpret_cast<const char*>(transferBuffer_.data()), n);
        // On disk before the instrument hears it was taken.
        if (sink_) sink_->RecordTaken(type, payload);
        HandOnRecord(type, payload, job_);
        ++transferCount_;
        host_.ShowCount(transferCount_);
    }
    port_.WriteByte(reply);
    closeAllowed_ = true;
    linkState_ = LinkState::AwaitHeader;
}

void ApplyRecordKind(int type, int& coordMode, LinkJob& job) {
    if (type == 0 || type == 2) {
        coordMode = 1;
    } else {
        coordMode = 0;
        job.SetRawMode(type == 7 ? 1 : 0);
    }
}

void HandOnRecord(int type, const std::string& payload, LinkJob& job) {
    auto appendAll = [&job](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) job.AppendLine(line);
    };
    switch (type) {
    case 0: job.AppendLine(BinaryCoordToLine(payload, job.CoordUnit())); break;
    case 1: appendAll(RenderBinaryObservation(payload)); break;
    case 2: job.AppendLine(TextCoordToLine(payload, job.CoordUnit())); break;
    case 3: appendAll(RenderTextPoint(payload)); break;
    case 4: appendAll(RenderDistanceObservation(payload)); break;
    case 5: appendAll(RenderAngleObservation(payload)); break;
    case 6: appendAll(RenderTextStation(payload)); break;
    case 7: job.AppendRawRecord(payload); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Upload

void LinkProtocol::RejectExchange() {
    port_.ClearBuffer(true, true);
    port_.WriteByte(kBlockRejected);
    sleeper_.Sleep(100);
    port_.WriteByte(kUploadPoll);
    linkState_ = LinkState::AwaitRequest;
}

void LinkProtocol::ReceiveRequest() {
    linkState_ = LinkState::Busy;
    SetTimer(false);
    if (rxCount_ != 1) {
        RejectExchange();
        return;
    }
    host_.ProcessPendingEvents();
    if (lineError_) return;
    if (cancelRequested_) {
        port_.WriteByte(kEndOfTransfer);
        RequestClose();
        return;
    }
    std::uint8_t request = 0;
    if (!ReadOneByte(request)) {
        RejectExchange();
        return;
    }
    if (request == kRequestBinary || request == kRequestText) {
        port_.ClearBuffer(true, true);
        SendRecord(request == kRequestBinary);
        return;
    }
    // An unexpected byte: poll again. The answer to the poll is read next,
    // so the input is cleared before the poll goes out.
    port_.ClearBuffer(true, false);
    port_.WriteByte(kUploadPoll);
    linkState_ = LinkState::AwaitRequest;
}

void LinkProtocol::SendRecord(bool binary) {
    closeAllowed_ = false;
    const std::string line = uploadIndex_ < job_.LineCount() ? job_.Line(uploadIndex_) : std::string();
    std::string record;
    if (binary) {
        record = LineToBinaryCoord(line, job_.CoordUnit());
        uploadLength_ = kBinaryCoordSize;
    } else {
        record = LineToTextCoord(line, job_.CoordUnit());
        uploadLength_ = kTextCoordUploadSize;
    }
    record.resize(uploadLength_, '\0');
    for (std::size_t i = 0; i < uploadLength_; ++i)
        transferBuffer_[i] = static_cast<std::uint8_t>(record[i]);
    transferBuffer_[uploadLength_] = BlockChecksum(transferBuffer_.data(), uploadLength_);
    port_.Write(transferBuffer_.data(), uploadLength_);
    closeAllowed_ = true;
    linkState_ = LinkState::AwaitEcho;
}

bool LinkProtocol::LastEchoRefusal() {
    return echoRefusalLimit_ > 0 && ++echoRefusals_ >= echoRefusalLimit_;
}

void LinkProtocol::GiveUp() {
    gaveUp_ = true;
    closeAllowed_ = true;
    RequestClose();
}

void LinkProtocol::ReceiveEcho() {
    linkState_ = LinkState::Busy;
    std::uint8_t echo = 0;
    if (rxCount_ != 1 || !ReadOneByte(echo)) {
        // Several bytes, or none left to read: the echo is refused.
        if (LastEchoRefusal()) {
            port_.ClearBuffer(true, true);
            port_.WriteByte(kBlockRejected);
            GiveUp();
            return;
        }
        RejectExchange();
        return;
    }
    if (echo == transferBuffer_[uploadLength_]) {
        echoRefusals_ = 0;
        port_.ClearBuffer(true, true);
        ++uploadIndex_;
        port_.WriteByte(kBlockAccepted);
        ++transferCount_;
        host_.ShowCount(transferCount_);
        if (uploadIndex_ >= job_.LineCount()) {
            port_.WriteByte(kEndOfTransfer);
            finished_ = true;
            host_.ShowStatus(kStatusTerminated);
            sleeper_.Sleep(2000);
            RequestClose();
            return;
        }
    } else {
        port_.WriteByte(kBlockRejected);
        if (LastEchoRefusal()) {
            GiveUp();
            return;
        }
        sleeper_.Sleep(100);
    }
    host_.ProcessPendingEvents();
    if (lineError_) return;
    if (cancelRequested_) {
        closeAllowed_ = true;
        RequestClose();
        return;
    }
    port_.WriteByte(kUploadPoll);
    linkState_ = LinkState::AwaitRequest;
}
