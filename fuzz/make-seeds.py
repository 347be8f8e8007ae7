#!/usr/bin/env python3
"""Writes the seed corpus (fuzz/corpus/<target>/) and the regression inputs that are generated
rather than found (fuzz/regression/<target>/gen-*): small files of every kind each fuzz target
reads. Deterministic; run again after changing it and commit the result."""
import datetime
import os
import plistlib
import shutil
import struct
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))


def put(folder, name, data):
    path = os.path.join(ROOT, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as handle:
        handle.write(data)


def chunk(identifier, payload):
    return identifier + struct.pack('<I', len(payload)) + payload + (b'\0' if len(payload) % 2 else b'')


def wav(rate=48000, channels=2, frames=64, extra=b'', riff=b'RIFF', fmt_tag=1):
    fmt = struct.pack('<HHIIHH', fmt_tag, channels, rate, (rate * channels * 2) & 0xFFFFFFFF, channels * 2, 16)
    body = b'WAVE' + chunk(b'fmt ', fmt) + extra + chunk(b'data', b'\x10\x00' * channels * frames)
    return riff + struct.pack('<I', len(body)) + body


def ixml(tracks, functions=None):
    functions = functions or ['L', 'R', 'C', 'LFE', 'Ls', 'Rs'][:tracks]
    parts = ['<BWFXML><IXML_VERSION>2.1</IXML_VERSION><PROJECT>Seed</PROJECT><SCENE>1</SCENE><TAKE>2</TAKE>',
             '<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>',
             '<HISTORY><ORIGINAL_FILENAME>take.wav</ORIGINAL_FILENAME></HISTORY>',
             '<TRACK_LIST><TRACK_COUNT>%d</TRACK_COUNT>' % tracks]
    for index in range(tracks):
        parts.append('<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX>'
                     '<NAME>Mic %d</NAME><FUNCTION>%s</FUNCTION></TRACK>'
                     % (index + 1, index + 1, index + 1, functions[index % len(functions)]))
    parts.append('</TRACK_LIST><BEXT><BWF_ORIGINATOR>Sound Devices 888</BWF_ORIGINATOR></BEXT></BWFXML>')
    return ''.join(parts).encode()


def bext(description=b'sTAPE=1 sSPEED=025.000-ND', originator=b'ZOOM F8n'):
    payload = bytearray(602)
    payload[0:len(description)] = description
    payload[256:256 + len(originator)] = originator
    payload[288:296] = b'REF12345'
    payload[338:346] = struct.pack('<Q', 48000 * 3600)
    return bytes(payload)


def acid(tempo=128.0):
    return struct.pack('<IHHfIHHf', 1, 60, 0x8000, 0, 4, 4, 4, tempo)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def smf(tracks, division=480, fmt=None):
    fmt = (0 if len(tracks) == 1 else 1) if fmt is None else fmt
    out = b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division)
    for events in tracks:
        data = events + b'\x00\xff\x2f\x00'
        out += b'MTrk' + struct.pack('>I', len(data)) + data
    return out


def seeds_wav():
    put('corpus/wav_chunks', 'pcm.wav', wav())
    put('corpus/wav_chunks', 'ixml-six.wav', wav(channels=6, extra=chunk(b'iXML', ixml(6))))
    put('corpus/wav_chunks', 'ixml-tracks.wav', wav(channels=4, extra=chunk(b'iXML', ixml(4, ['Boom', 'Lav 1', 'Lav 2', 'Mix']))))
    put('corpus/wav_chunks', 'bext-acid.wav', wav(extra=chunk(b'bext', bext()) + chunk(b'acid', acid())))
    chna = struct.pack('<HH', 2, 2) + b''.join(struct.pack('<H', i + 1) + b'ATU_0000000%d' % (i + 1) + b'\0' * 25 for i in range(2))
    put('corpus/wav_chunks', 'axml-chna.wav', wav(extra=chunk(b'axml', b'<ebuCoreMain><audioFormatExtended/></ebuCoreMain>') + chunk(b'chna', chna)))
    # RF64: sizes in ds64, chunks after the data.
    ds64 = struct.pack('<QQQI', 0, 128, 64, 1) + b'iXML' + struct.pack('<Q', len(ixml(2)))
    body = b'WAVE' + chunk(b'ds64', ds64) + chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16))
    body += b'data' + struct.pack('<I', 0xFFFFFFFF) + b'\0' * 128 + b'iXML' + struct.pack('<I', 0xFFFFFFFF) + ixml(2)
    put('corpus/wav_chunks', 'rf64.wav', b'RF64' + struct.pack('<I', 0xFFFFFFFF) + body)


def seeds_metadata():
    put('corpus/metadata_text', 'ixml', b'\x00' + ixml(6))
    put('corpus/metadata_text', 'ixml-utf16', b'\x00' + '\ufeff'.encode('utf-16-le') + ixml(2).decode().encode('utf-16-le'))
    put('corpus/metadata_text', 'axml', b'\x01<ebuCoreMain><coreMetadata><format><audioFormatExtended>'
        b'<audioTrackUID UID="ATU_00000001"/></audioFormatExtended></format></coreMetadata></ebuCoreMain>')
    put('corpus/metadata_text', 'bext', b'\x02' + bext())
    put('corpus/metadata_text', 'acid', b'\x04' + acid())
    put('corpus/metadata_text', 'chna', b'\x05' + struct.pack('<HH', 3, 3) + b'\0' * 120)
    # Inputs that once took seconds or minutes: unclosed tags, tags without a bracket.
    put('regression/metadata_text', 'gen-unclosed-track', b'\x00<BWFXML><TRACK_LIST>' + b'<TRACK>' * 4000)
    put('regression/metadata_text', 'gen-unclosed-function', b'\x00<BWFXML>' + b'<TRACK><FUNCTION>' * 1700)
    put('regression/metadata_text', 'gen-no-bracket', b'\x00' + b'<TRACK <NAME ' * 2200 + b'</TRACK>')
    put('regression/metadata_text', 'gen-many-tracks', b'\x00' + ixml(600))


def seeds_midi():
    melody = b''
    for index, key in enumerate([60, 62, 64, 65, 67]):
        melody += b'\x00\x90' + bytes([key, 100]) + vlq(240) + b'\x80' + bytes([key, 64])
    tempo = b'\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x03\x04Seed'
    drums = b'\x00\x99\x24\x64\x00\x99\x2a\x50' + vlq(120) + b'\x89\x24\x00\x00\x89\x2a\x00'
    controls = b'\x00\xb0\x40\x7f\x00\xc0\x05\x00\xe0\x00\x40' + vlq(480) + b'\xb0\x40\x00'
    put('corpus/midi', 'melody.mid', smf([tempo + melody]))
    put('corpus/midi', 'two-tracks.mid', smf([tempo, drums + controls + melody]))
    put('corpus/midi', 'smpte.mid', smf([melody], division=0xE728))
    put('corpus/midi', 'running-status.mid', smf([b'\x00\x90\x3c\x64\x60\x3c\x00\x00\x3e\x64\x60\x3e\x00']))
    put('corpus/midi', 'sysex.mid', smf([b'\x00\xf0\x05\x7e\x7f\x09\x01\xf7' + melody]))
    # Once quadratic (every note a voice) and once decades long.
    crowd = b''.join(b'\x00' + bytes([0x90 | (i % 16), i % 128, 100]) for i in range(4000)) + vlq(960) + b'\x80\x3c\x00'
    put('regression/midi', 'gen-simultaneous-notes.mid', crowd and smf([crowd]))
    decades = b'\x00\xff\x51\x03\xff\xff\xff\x00\x90\x3c\x64' + (vlq(0x0FFFFFFF) + b'\xff\x01\x00') * 20 + b'\x00\x80\x3c\x00'
    put('regression/midi', 'gen-decades.mid', smf([decades], division=1))


def seeds_subtitles():
    put('corpus/subtitles', 'srt', b'\x00' + b'1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\n<i>World</i>\n')
    put('corpus/subtitles', 'lrc', b'\x01' + '[ti:Song]\n[offset:+250]\n[00:01.00]First\n[00:02.50][00:05.00]Twice \u4f60\u597d\n'.encode())
    put('corpus/subtitles', 'ass', b'\x02' + b'[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}Bold\\Nline\n')
    put('corpus/subtitles', 'vtt', b'\x03' + b'WEBVTT\n\nNOTE x\n\n00:01.000 --> 00:02.000 align:start\nCue <b>one</b>\n')
    put('corpus/subtitles', 'srt-utf16', b'\x00' + '\ufeff1\r\n00:00:01,000 --> 00:00:02,000\r\nUTF-16\r\n'.encode('utf-16-le'))


def seeds_plists():
    now = datetime.datetime(2026, 1, 2, 3, 4, 5)
    value = {'name': 'List', 'n': 42, 'big': 2 ** 62, 'neg': -7, 'real': 1.5, 'yes': True, 'data': b'\x00\x01',
             'date': now, 'array': [1, 'two', [3.0], {'k': 'v'}], 'unicode': '\u00e9\u4e2d'}
    put('corpus/binary_plist', 'dictionary.bplist', plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
    put('corpus/binary_plist', 'array.bplist', plistlib.dumps([value, value], fmt=plistlib.FMT_BINARY))
    put('corpus/binary_plist', 'string.bplist', plistlib.dumps('x' * 40, fmt=plistlib.FMT_BINARY))
    item = {'path': '/music/a.flac', 'title': 'A', 'artist': 'B', 'duration': 12.5, 'sampleRate': 48000,
            'channelCount': 2, 'bitDepth': 24, 'bpm': 120.0, 'playable': True, 'sourceChannelRoleKeys': ['L', 'R'],
            'finderLabelNumbers': [1, 2], 'originalPath': '/music/a.flac', 'managed': False,
            'metadataSignature': 'sig', 'timecodeRange': '01:00:00:00 - 01:00:12:13'}
    playlists = [{'id': 'A1B2', 'name': 'Mix', 'playbackMode': 1, 'items': [item, dict(item, path='/music/b.wav')]},
                 {'id': 'C3', 'name': 'Managed', 'playbackMode': 0, 'managed': True,
                  'managedFolderPath': '/music/managed', 'items': []}]
    put('corpus/playlists', 'playlists.plist', plistlib.dumps(playlists, fmt=plistlib.FMT_BINARY))
    put('corpus/playlists', 'not-an-array.plist', plistlib.dumps({'a': 1}, fmt=plistlib.FMT_BINARY))


def seeds_probe():
    put('corpus/probe', 'wav', b'\x00' + wav(extra=chunk(b'iXML', ixml(2)) + chunk(b'bext', bext())))
    put('corpus/probe', 'midi', b'\x05' + smf([b'\x00\x90\x3c\x64\x83\x60\x80\x3c\x00']))
    put('regression/probe', 'gen-rate-1hz.wav', b'\x00' + wav(rate=1))
    put('regression/probe', 'gen-rate-536mhz.wav', b'\x00' + wav(rate=536918912))
    put('regression/probe', 'gen-unclosed-track.wav', b'\x00' + wav(extra=chunk(b'iXML', b'<TRACK>' * 4000)))
    if shutil.which('ffmpeg') is None:
        return
    with tempfile.TemporaryDirectory() as folder:
        for selector, extension, codec in [(1, 'mp3', ['-c:a', 'libmp3lame', '-b:a', '32k']),
                                           (2, 'flac', ['-c:a', 'flac']),
                                           (3, 'm4a', ['-c:a', 'aac', '-b:a', '32k']),
                                           (4, 'ogg', ['-c:a', 'libvorbis']),
                                           (6, 'aiff', [])]:
            path = os.path.join(folder, 'tone.' + extension)
            subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.05',
                            '-ar', '22050', '-ac', '1', '-metadata', 'title=Seed', '-metadata', 'artist=Fuzz',
                            '-bitexact'] + codec + [path], check=True)
            with open(path, 'rb') as handle:
                put('corpus/probe', extension, bytes([selector]) + handle.read())


if __name__ == '__main__':
    seeds_wav()
    seeds_metadata()
    seeds_midi()
    seeds_subtitles()
    seeds_plists()
    seeds_probe()
