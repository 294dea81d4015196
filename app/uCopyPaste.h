#pragma once
// Copy and paste of instruments: the clipboard holds only a reference to the source instrument
// under the program's own format "CF_MXELEMENT"; the copy itself is made at paste time by the
// source's Clone, so it has the source's settings as they are then.

#include <QByteArray>
#include <QString>

class TElementInput;

// The clipboard data of one reference: exactly 4 bytes, the instrument's identity, little-endian.
class TElementStream {
public:
    static constexpr int IdentitySize = 4;

    // Empties the stream and writes the instrument's identity.
    void WriteElement(const TElementInput* Instrument);
    // The instrument of ElementList that the first 4 bytes name, or nullptr. Ok is false when
    // the stream holds fewer than 4 bytes.
    TElementInput* ReadElement(bool& Ok);

    QByteArray Data;
};

class TCopyPaste {
public:
    // The format's MIME name; on Windows Qt registers "CF_MXELEMENT" itself under it.
    static const QString FormatName;
    // A second format with a token of this process: a reference copied in another running
    // instance of the program never names one of our instruments.
    static const QString InstanceFormatName;

    TCopyPaste();

    // Replaces everything on the clipboard by the reference to Instrument.
    void Copy(const TElementInput* Instrument);
    // The instrument the clipboard names, or nullptr. Ok tells whether a reference of this
    // process was on the clipboard.
    TElementInput* Paste(bool& Ok);

    QString FormatId;
    TElementStream Stream;

    // This process's token (random, made once).
    static const QByteArray& InstanceToken();
};

extern TCopyPaste* CopyPaste;
