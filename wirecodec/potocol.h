/*
 * Declares the concrete frame builder behind the IPotocol interface. Each frame method is const
 * and works from its arguments alone, so calls need no order and one object can serve any number
 * of frames. Construction and destruction also keep a library-wide count, which DllCanUnloadNow
 * reads through liveObjects() to tell whether an object is still in use.
 */
#pragma once
// Potocol: builds the controllers' command frames. Stateless; see
// potocol_iface.h for the frames and the rules of each field.
#include "wirecodec/potocol_iface.h"

#include <atomic>

namespace kva::wire {

class Potocol final : public IPotocol {
public:
    Potocol();
    ~Potocol() override;
    // An implicit copy would not raise the count, yet its destructor would lower it, so the count
    // could reach zero while an object is still alive.
    Potocol(const Potocol&) = delete;
    Potocol& operator=(const Potocol&) = delete;

    // Objects alive in this library (DllCanUnloadNow).
    static int liveObjects();

    QByteArray SetHoliday(const QString& aa, const QString& sDate, const QString& Num) const override;
    // The arguments are all strings, so the compiler cannot catch a swap; pppp comes before zz
    // here although the frame sends it last.
    QByteArray PmCommand(const QString& aa, const QString& cccc, const QString& pppp, const QString& zz,
                         const QString& st) const override;
    QByteArray PmCommandOver(const QString& aa, const QString& cccc, const QString& pppp, const QString& zz,
                             const QString& st) const override;
    QByteArray ReceiverData(const QString& aa) const override;
    QByteArray OpenDoor(const QString& aa) const override;
    QByteArray clock(const QString& aa, const QString& w, const QString& hh, const QString& mm) const override;
    QByteArray BroadCast(const QString& aa, const QString& w, const QString& hh, const QString& mm) const override;
    QByteArray DateAdjust(const QString& aa, const QString& yy, const QString& mm, const QString& dd) const override;
    QByteArray DutyCode(const QString& aa, const QString& n) const override;
    QByteArray FunctionCode(const QString& aa, const QString& Code) const override;
    QByteArray BufferCounter(const QString& aa, const QString& Counter) const override;
    QByteArray Inquiry(const QString& aa, const QString& cccc) const override;
    QByteArray TimeZone(const QString& aa, const QString& group, const QString& StartTime, const QString& EndTime,
                        const QString& Weekly) const override;
    QByteArray InquiryTimeZone(const QString& aa, const QString& group) const override;
    QByteArray Floor(const QString& aa, const QString& group, const QString& FloorString) const override;

private:
    // One counter for all objects, raised in the constructor and lowered in the destructor.
    static std::atomic<int> live_;
};

} // namespace kva::wire
