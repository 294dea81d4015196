/*
 * Puts a reference to an instrument on the clipboard and reads it back. Copy writes the
 * instrument's CopyId through the shared Stream under FormatId, beside a random token of this
 * process. Paste reads the data only when that token matches, then ReadElement decodes the
 * identity and looks the instrument up.
 */
#include "app/uCopyPaste.h"

#include "instruments/model/uElementInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>

TCopyPaste* CopyPaste = nullptr;

const QString TCopyPaste::FormatName =
    QStringLiteral("application/x-qt-windows-mime;value=\"CF_MXELEMENT\"");
const QString TCopyPaste::InstanceFormatName =
    QStringLiteral("application/x-qt-windows-mime;value=\"CF_MXINSTANCE\"");

void TElementStream::WriteElement(const TElementInput* Instrument) {
    const std::uint32_t id = Instrument ? Instrument->CopyId : 0;
    Data.clear();
    // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < IdentitySize; ++i)
        Data.append(char((id >> (8 * i)) & 0xFF));
}

TElementInput* TElementStream::ReadElement(bool& Ok) {
    if (Data.size() < IdentitySize) {
        Ok = false;
        return nullptr;
    }
    std::uint32_t id = 0;
    for (int i = 0; i < IdentitySize; ++i)
        id |= std::uint32_t(static_cast<unsigned char>(Data[i])) << (8 * i);
    Ok = true;
    // An identity of 0, as written for a null instrument, leaves Ok true but names no instrument.
    return id ? FindElementByCopyId(id) : nullptr;
}

const QByteArray& TCopyPaste::InstanceToken() {
    static const QByteArray token = [] {
        QByteArray t(16, '\0');
        // Fills the 16 bytes as four 32-bit words; the static is made on first use, so the token
        // stays the same for the whole process.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(t.data()), 4);
        return t;
    }();
    return token;
}

TCopyPaste::TCopyPaste() : FormatId(FormatName) {}

void TCopyPaste::Copy(const TElementInput* Instrument) {
    Stream.WriteElement(Instrument);
    auto* data = new QMimeData;
    data->setData(FormatId, Stream.Data);
    data->setData(InstanceFormatName, InstanceToken());
    // Takes the data and drops whatever was on the clipboard, text included.
    QGuiApplication::clipboard()->setMimeData(data);
}

TElementInput* TCopyPaste::Paste(bool& Ok) {
    Ok = false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(FormatId)) return nullptr;
    // Written by another instance: its identities mean nothing here.
    if (data->data(InstanceFormatName) != InstanceToken()) return nullptr;
    Stream.Data = data->data(FormatId);
    return Stream.ReadElement(Ok);
}
