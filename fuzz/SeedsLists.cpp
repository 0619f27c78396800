// Seeds of the harnesses of the program's own small files and the pages it
// shows: codec plug-in descriptors, timer lists, song lists, equalizer
// presets, VST state files and help pages, each as the program writes or
// ships them and with the oddities hand-edited files have.

#include "FuzzSeeds.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace klsfuzz {

namespace {

// Each function here adds named byte strings to the SeedFolder it is given, and writeListSeeds
// hands every group its own folder under Root. Most groups pair a well-formed file with odd ones,
// so that a harness starts from both regular and strained input. Text with a NUL inside goes
// through bytes(), while the rest is passed as plain literals. helpSeeds also copies pages from
// the source tree. The groups share no state, so their order is free.
void pluSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("flac.plu"),
            "[Info]\nDescription=FLAC plug-in\nFileDescription=FLAC audio\nFileExtension=FLAC\nSplash=splash.bmp\n"
            "[DLL]\nDecoder=libflacdec.so\nEncoder=libflacenc.so\n[Flags]\nBitrate=1\nVBR=1\nSongInfo=1\n"
            "[Default]\nBitrate=192\nVBR=0\nVBRQuality=40\n[Config]\nBitrate=256\n");
    // The limits use two hexadecimal notations: $20 is 32 and 0x140 is 320.
    Out.add(QStringLiteral("companion.plu"),
            "[Info]\nFileExtension=enc\nPluginConfig=companion.ini\n[DLL]\nEncoder=libklsscriptencall.so\n"
            "[Flags]\nBitrateMin=1\nBitrateMax=1\n[Default]\nBitrateMin=$20\nBitrateMax=0x140\n");
    // Two section names differ only in case, one line has no equals sign and one has no key, and
    // VBRQuality exceeds 32 bits.
    Out.add(QStringLiteral("odd.plu"),
            "\xEF\xBB\xBF[info]\r\n description = Two blocks \r\n[Info]\r\nDescription=second\r\nFileExtension= .Ogg \r\n"
            "[DLL]\r\nDecoder\r\n=nameless\r\n[Default]\r\nBitrate=-5\r\nVBR=yes\r\nVBRQuality=99999999999\r\n");
}

void timerSeeds(const SeedFolder &Out)
{
    // Timer3 stops at an earlier clock time than it starts, so its hour runs over midnight.
    Out.add(QStringLiteral("written.lst"),
            "[Config]\r\nEnabled=1\r\nDefaultExt=mp3\r\nPrefix=recorder\r\nKBPS=192\r\nBits=16\r\nFrequency=44100\r\n"
            "Stereo=1\r\nStreamerVisible=1\r\nStreamerPreliminary=30\r\n"
            "[Timer1]\r\nEnabled=1\r\nType=0\r\nStart=01/02/2030 20:00:00\r\nStop=01/02/2030 21:30:00\r\n"
            "FileName=<prefix>_<date>_<time>\r\n"
            "[Timer2]\r\nEnabled=0\r\nType=3\r\nStart=06:00:00\r\nStop=07:00:00\r\nFileName=morning\r\n"
            "URL=http://radio.invalid/stream\r\n"
            "[Timer3]\r\nEnabled=1\r\nType=8\r\nStart=23:30:00\r\nStop=00:30:00\r\nFileName=night\r\n");
    // The dated timer lasts two seconds but crosses a year, and Timer1 appears twice with
    // different types.
    Out.add(QStringLiteral("odd.lst"),
            "; hand-edited\n[config]\nenabled=1\nDefaultExt=.KLS\n[Timer9]\nType=12\nStart=99:99:99\nStop=\n"
            "FileName=x\n[Timer1]\nType=0\nStart=31/12/2029 23:59:59\nStop=01/01/2030 00:00:01\nFileName= a b \n"
            "[Timer1]\nType=1\n");
    // One line is neither section, key nor comment; the rest is well formed, so that line alone
    // sets this seed apart.
    Out.add(QStringLiteral("refused.lst"), "[Config]\nEnabled=1\nthis line is no key\n[Timer1]\nType=8\n");
}

void songListSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("lists.lst"),
            "[SelectedList]\nName=Rock\n[Rock]\n_001=/music/a.mp3\n_002=/music/b.wav\n_010=/music/j.kls\n"
            "[Jazz]\n_001=/jazz/1.mp3\n_999=/jazz/last.mp3\n");
    // Section names repeat in other case, _001 occurs twice in one section, and _0001 has a digit
    // too many.
    Out.add(QStringLiteral("odd.lst"),
            "[rock]\n_001= spaced.mp3 \n_001=second.mp3\n_0001=not a key of ours\n[ROCK]\n_002=hidden\n[]\n_001=x\n"
            "[\xC3\x84lter]\r\n_003=\xC3\xBC.wav\r\n");
    // A plain literal would end at the NUL when converted to a QByteArray, losing the tail.
    Out.add(QStringLiteral("damaged.lst"), bytes("[Rock]\n_001=a.mp3\n\0binary"));
}

void eqPresetSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("presets.ini"),
            "[Equalizer]\nMode=1\nBits=11\nRange=20\nVolume=0\nNumSlider=7\nSlider0=60 0\nSlider1=250 3\n"
            "Slider2=1000 -4\nSlider3=4000 6\nSlider4=8000 0\nSlider5=12000 -2\nSlider6=16000 5\n"
            "[Equalizer.Loud]\nRange=12\nVolume=-3\nNumSlider=3\nSlider0=100 12\nSlider1=1000 0\nSlider2=10000 12\n"
            "[Equalizer10]\nSlider0=30\nSlider1=-20\nSlider9=120\nVolume=-60\n");
    // NumSlider promises ten sliders, but Slider5 to Slider8 are absent.
    Out.add(QStringLiteral("odd.ini"),
            "[Equalizer]\nMode=0\nBits=99\n[Equalizer.Wild]\nRange=1000\nVolume=-500\nNumSlider=10\n"
            "Slider0=2147483647 100\nSlider1=-5 -100\nSlider2=5000\nSlider3=x y\nSlider4=0 0\nSlider9=96000 -1000\n"
            "[Equalizer10]\nSlider0=99999\nVolume=-99999\n");
}

void vstStateSeeds(const SeedFolder &Out)
{
    Out.add(QStringLiteral("written"), bytes("2\r\n\0[vst]\r\n000=0.375\r\n001=0.10000000149011\r\n"));
    Out.add(QStringLiteral("none"), bytes("-1\r\n\0[vst]\r\n000=1\r\n"));
    // 1e999 is beyond the range of a double, and 0,5 has a decimal comma.
    Out.add(QStringLiteral("odd"), bytes(" 7 \n3\n\0[VST]\n000=0,5\n001=nan\n002=1e999\n003=-0\n004=0x10\n"
                                          "005=0.0000000000000000000000000000001\n"));
}

// The help pages the program ships.
void helpSeeds(const SeedFolder &Out)
{
    QDirIterator it(QString::fromUtf8(SourceDir) + QStringLiteral("/foundation/forms/help/pages"), {QStringLiteral("*.htm")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        // The parent folder goes into the seed name, so en/index.htm becomes en-index.htm and
        // stays apart from the same page in another folder. Pages are cut at 16384 bytes, and
        // unreadable ones are skipped.
        if (f.open(QIODevice::ReadOnly))
            Out.add(QFileInfo(file).dir().dirName() + QLatin1Char('-') + QFileInfo(file).fileName(),
                    f.readAll().left(16384));
    }
    // &amp;lt; tests single decoding: one pass gives the text &lt;, a second would turn it into a
    // bracket. The last link is never closed.
    Out.add(QStringLiteral("entities.htm"),
            "<html><body><a href=\"a.htm#x\">Gr&ouml;&szlig;e &amp;lt; &nbsp;</a><a NAME=\"x\"></a>"
            "<A\nHREF = \"b.htm\">M&uuml;ller <b>&amp;</b> Co</a><a href=\"c.htm\">&lt;tag&gt;</a>"
            "<a href=\"d.htm\">unclosed <i>text</body></html>");
}

} // namespace

void writeListSeeds(const QString &Root)
{
    // Each SeedFolder is a temporary that lives until its statement ends, so the called function
    // must not keep a reference to it.
    pluSeeds(SeedFolder(Root, "plu"));
    timerSeeds(SeedFolder(Root, "timer_list"));
    songListSeeds(SeedFolder(Root, "song_list"));
    eqPresetSeeds(SeedFolder(Root, "eq_preset"));
    vstStateSeeds(SeedFolder(Root, "vst_state"));
    helpSeeds(SeedFolder(Root, "help"));
}

} // namespace klsfuzz
