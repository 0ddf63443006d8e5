#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/NAME) from the bundled
examples and a few hand-made inputs. Run from the repository root when a format
changes; the corpora are kept in the tree."""
import json
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
EXAMPLES = os.path.join(ROOT, "examples")
SOURCE = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def utf16(text):
    return text.encode("utf-16-le")


def message(call, op, body):
    return json.dumps({"id": call, "op": op, "body": body, "fds": 0}, separators=(",", ":"))


def project_json():
    for name in ("edit.splx", "composition.vtp", "photos.qmcat", "poster.rzd"):
        shutil.copy(os.path.join(EXAMPLES, name), os.path.join(CORPUS, "ProjectJson", name))
    write("ProjectJson", "times.splx", json.dumps({"application": "Splica", "sources": [{
        "id": SOURCE, "name": "Zeit \u00fc", "duration": "1001/30", "frameRate": "30000/1001", "start": {"ticks": -705600000},
        "workIn": 0.5, "workOut": 2, "stillRanges": [[{"ticks": 0}, {"ticks": 100}]],
        "audio": {"sampleRate": 44100, "channels": [100, 101, 102], "tones": [440], "amplitude": 0.5},
        "captions": "WEBVTT\n\n00:00.000 --> 00:01.000\nhi", "faults": {}}]}, indent=2))
    write("ProjectJson", "bad-time.splx", '{"application":"Splica","sources":[{"id":"%s","duration":"-9223372036854775808/-1"}]}' % SOURCE)


def fcp_xml():
    shutil.copy(os.path.join(EXAMPLES, "cut.xml"), os.path.join(CORPUS, "FcpXml", "cut.xml"))
    write("FcpXml", "tiny.xml", "<xmeml><sequence><name>S</name><duration>50</duration><rate><timebase>30</timebase>"
          "<ntsc>TRUE</ntsc></rate></sequence></xmeml>")
    edit = ("<?xml version=\"1.0\" encoding=\"%s\"?>\n<xmeml version=\"5\"><sequence><name>Caf\u00e9</name>"
            "<duration>300.0</duration><rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate><media><video><track>"
            "<clipitem id=\"c1\"><start>0</start><end>-1</end><in>0.5</in><out>110</out>"
            "<file id=\"f1\"><pathurl>file://localhost/media/My%%20Clip.mov</pathurl></file></clipitem>"
            "<transitionitem><start>90</start><end>110</end><alignment>center</alignment></transitionitem>"
            "<clipitem id=\"c2\"><rate><timebase>15</timebase></rate><start>-1</start><end>300</end><in>0</in><out>105</out>"
            "<file id=\"f1\"/></clipitem></track><track><enabled>FALSE</enabled></track><track>"
            "<generatoritem><start>10</start><end>40</end></generatoritem>"
            "<clipitem><enabled>FALSE</enabled><start>50</start><end>60</end></clipitem>"
            "<clipitem><start>100</start><end>200</end><sequence><name>Nest</name><duration>100</duration>"
            "<rate><timebase>30</timebase></rate></sequence></clipitem></track></video>"
            "<audio><track><clipitem><start>0</start><end>300</end><file id=\"f1\"/></clipitem></track></audio>"
            "</media></sequence></xmeml>")
    write("FcpXml", "edit.xml", edit % "UTF-8")
    write("FcpXml", "edit-1252.xml", (edit % "windows-1252").encode("cp1252"))
    write("FcpXml", "edit-utf16.xml", b"\xff\xfe" + utf16(edit % "UTF-16"))


def preferences():
    write("Preferences", "id-only", utf16(SOURCE))
    write("Preferences", "id-and-options", utf16(SOURCE + '{"SerializerWrappedObject":{"applicationID":"Vitrel","version":4}}'))
    write("Preferences", "short", utf16(SOURCE[:10]))
    write("Preferences", "odd", utf16(SOURCE) + b"\x7b\x00\x22")


def render_options():
    full = {"SerializerWrappedObject": {"applicationID": "Vitrel", "version": 4, "renderguidelayers": True,
            "flatArtisanOptions": [1, 2, 255], "artisanQuality": 3, "capsuleparamvalues": {"capParamValues": [
                ["gain", {"capValueType": 1, "capValueValue": 0.5}], ["label", {"capValueType": 0, "capValueValue": "Gr\u00fc\u00dfe"}],
                ["other", {"capValueType": 7}]]}}}
    write("RenderOptions", "full", utf16(json.dumps(full)))
    write("RenderOptions", "version-1", utf16('{"SerializerWrappedObject":{"applicationID":"Vitrel","version":1,"renderguidelayers":true}}'))
    write("RenderOptions", "other-application", utf16('{"SerializerWrappedObject":{"applicationID":"Splica","version":4}}'))
    write("RenderOptions", "lone-surrogate", utf16('{"SerializerWrappedObject":{"applicationID":"Vitrel","version":4,'
                                                  '"capsuleparamvalues":{"capParamValues":[["x",{"capValueType":0,"capValueValue":"a')
          + b"\x00\xd8" + utf16('"}]]}}}'))


def wire_message():
    write("WireMessage", "render-video", message(7, "RenderVideo", {"handle": 5, "requestID": SOURCE, "time": {"n": -1001, "d": 24000}}))
    write("WireMessage", "bad-time", message(8, "RenderVideo", {"time": {"n": -9223372036854775808, "d": -1}}))
    write("WireMessage", "options", message(9, "GetVideoRenderer", {"handle": 4, "options": {
        "quality": 4, "fieldType": 0, "pixelFormats": [{"fourcc": 1, "properties": 245760}], "width": 960, "height": 540,
        "usePreviewFiles": False, "appSpecific": "{}"}}))
    write("WireMessage", "audio", message(10, "GetAudioRenderer", {"handle": 4, "options": {"layout": [100, 101], "ticksPerSample": 14700},
                                                                  "start": {"n": 0, "d": 1}, "count": 9600}))
    write("WireMessage", "asset", message(11, "OpenUbiqaAsset", {"handle": 2, "asset": {
        "version": 1, "flags": 0, "assetID": SOURCE, "collectionID": SOURCE, "location": "/a.vtp", "revision": 3}}))
    description = {"id": SOURCE, "name": "S", "duration": {"n": 10, "d": 1}, "start": {"n": 0, "d": 1}, "workIn": {"n": 0, "d": 1},
                   "workOut": {"n": 10, "d": 1}, "tickCount": {"n": 0, "d": 1}, "ticksPerFrame": 29429400,
                   "frame": [0, 0, 1920, 1080], "pixelAspectRatio": [1, 1], "fieldType": 0, "nativeFieldType": 0,
                   "pixelFormats": [], "dropFrame": False, "hasAudio": True, "channels": [100, 101], "ticksPerSample": 14700,
                   "alphaMatte": [0, 0, 0], "parentProject": "/p.splx", "info": {"projectFile": "/p.splx", "application": "Splica",
                   "description": "", "sourceID": SOURCE, "sourceName": "S", "kind": "sequence"}, "contentState": SOURCE}
    write("WireMessage", "description", message(12, "Reply", {"status": 0, "handle": 4, "description": description}))
    write("WireMessage", "with-descriptor", json.dumps({"id": 3, "op": "Reply", "body": {"status": 0, "block": {"id": 1, "size": 64, "fd": 0}},
                                                        "fds": 1}))


def engine_connection():
    hello = message(1, "Hello", {"application": "Splica", "connectionType": 0, "version": 1})
    connect = message(2, "Connect", {"handle": 1})
    open_project = message(3, "OpenProject", {"handle": 2, "path": "examples/edit.splx"})
    get_source = message(4, "GetSource", {"handle": 3, "id": SOURCE})
    video = message(5, "GetVideoRenderer", {"handle": 4, "options": {"quality": 4, "fieldType": 0, "pixelFormats": [],
                                                                     "width": 64, "height": 36, "usePreviewFiles": False, "appSpecific": ""}})
    render = message(6, "RenderVideo", {"handle": 5, "requestID": SOURCE, "time": {"n": 1, "d": 24}})
    cancel = message(0, "CancelVideoRender", {"handle": 5, "requestID": SOURCE})
    audio = message(7, "GetAudioRenderer", {"handle": 4, "options": {"layout": [100, 101], "ticksPerSample": 14700},
                                            "start": {"n": 0, "d": 1}, "count": 960})
    render_audio = message(8, "RenderAudio", {"handle": 5, "requestID": SOURCE})
    xmp = message(9, "RenderXMP", {"handle": 4, "start": {"n": 0, "d": 1}, "length": {"n": 10, "d": 1}})
    items = message(10, "GetItemsAsXML", {"handle": 3, "ids": [SOURCE]})
    linked = message(11, "IsSourceLinked", {"handle": 3, "id": SOURCE})
    request = message(12, "SendRequest", {"handle": 4, "request": {"method": "GetSequenceInfo", "params": []}})
    release = message(0, "Release", {"handle": 5})
    bad_time = message(13, "RenderVideo", {"handle": 5, "requestID": SOURCE, "time": {"n": -9223372036854775808, "d": -1}})
    start = [hello, connect, open_project, get_source]
    write("EngineConnection", "video", "\n".join(start + [video, render, cancel, render, release]))
    write("EngineConnection", "audio", "\n".join(start + [audio, render_audio, render_audio]))
    write("EngineConnection", "metadata", "\n".join(start + [xmp, items, linked, request]))
    write("EngineConnection", "bad-time", "\n".join(start + [video, bad_time]))
    write("EngineConnection", "file-server", "\n".join([hello, message(2, "GetFileServer", {"handle": 1}),
                                                       message(3, "OpenFile", {"handle": 2, "path": "examples/cut.xml"})]))
    write("EngineConnection", "unknown", "\n".join([hello, message(2, "NoSuchOperation", {"handle": 1}), message(3, "Connect", {})]))


def video_block():
    def block(width, height, row, fourcc, properties, header_bytes=64, magic=0x56594246, version=1, extra=0):
        head = (magic.to_bytes(4, "little") + version.to_bytes(2, "little") + header_bytes.to_bytes(2, "little")
                + width.to_bytes(4, "little") + height.to_bytes(4, "little") + row.to_bytes(4, "little")
                + fourcc.to_bytes(4, "little") + properties.to_bytes(4, "little") + (1).to_bytes(4, "little", signed=True)
                + (1).to_bytes(4, "little", signed=True) + (0).to_bytes(4, "little", signed=True) + bytes(24))
        return head + bytes(header_bytes - len(head)) + bytes(range(256)) * ((row * height + extra) // 256 + 1)
    write("VideoBlock", "bgra-4x2", block(4, 2, 16, 0x41524742, 0x3C000)[:64 + 32])
    write("VideoBlock", "padded-rows", block(3, 3, 16, 0x41524742, 0x3C000)[:64 + 48])
    write("VideoBlock", "long-header", block(2, 2, 8, 0x41524742, 0x3C000, header_bytes=96)[:96 + 16])
    write("VideoBlock", "short", block(4, 4, 16, 0x41524742, 0x3C000)[:64 + 20])


def text_and_guid():
    write("TextAndGuid", "guid", SOURCE)
    write("TextAndGuid", "guid-upper", SOURCE.upper())
    write("TextAndGuid", "mixed", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F600")
    write("TextAndGuid", "ill-formed", b"a\xff\xc3\x28\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82")
    write("TextAndGuid", "surrogates", b"\x00\xd8\x41\x00\x3d\xd8\x00\xde\x00\xdc")


def debug_settings():
    write("DebugSettings", "entries", "AllowVeyraToOwnProjectType=true;Key=a=b;=empty;noequals;Last=")
    write("DebugSettings", "trace", "VeyraMedia:10,VeyraLink:0;VeyraRenderServer: -1,Bad:x,:3,Big:99999999999")


def webvtt():
    write("WebVtt", "cues", "\ufeffWEBVTT - title\n\nNOTE a note\n\n1\n00:00.000 --> 00:01.500 align:start\nHello\nworld\n\n"
          "01:00:02.000 --> 01:00:03.000\nlater\n")
    write("WebVtt", "crlf", "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nline\r\n\r\nSTYLE\r\n::cue {}\r\n")
    write("WebVtt", "bad-timing", "WEBVTT\n\n00:02.000 --> 00:01.000\nreversed\n\n99:99.999 --> 00:00.000\nx\n")
    write("WebVtt", "not-vtt", "WEBVTTX\n\n00:00.000 --> 00:01.000\nno\n")


def layout_script():
    shutil.copy(os.path.join(ROOT, "veyramedia", "resources", "layouts", "VitrelRenderSettingsDialog.kalo"),
                os.path.join(CORPUS, "LayoutScript", "VitrelRenderSettingsDialog.kalo"))
    write("LayoutScript", "escapes", "// comment\nlayout L /* block */\n{\n  view nuv_dialog(name: 'a\\'b\\n', width: -1.5e3, "
          "placement: place_column)\n  {\n    nuv_popup(identifier: \"P\") { nuv_popup_item(name: 'Off'); }\n  }\n}\n")
    write("LayoutScript", "unclosed", "layout L\n{\n  nuv_button(name: 'x'\n")


def items_xml():
    write("ItemsXml", "server-style", '<?xml version="1.0" encoding="UTF-8"?>\n<VeyraProjectItems version="1" application="Splica" '
          'path="/work/edit.splx" markedForImport="2">\n  <Item itemID="1" guid="%s" name="Sequence 01" kind="sequence" '
          'duration="10" frameRate="24000/1001" width="1920" height="1080" hasAudio="true" markedForImport="false"/>\n'
          '  <Item itemID="2" guid="9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d" name="Titles &amp; credits" kind="sequence" '
          'markedForImport="true">\n    <Property key="Hulm.ProjectItem.OriginalGuid" value="00000000-0000-4000-8000-000000000001" '
          'readOnly="true"/>\n    <Property key="locked" type="bool" value="true"/>\n  </Item>\n</VeyraProjectItems>\n' % SOURCE)
    write("ItemsXml", "twice", '<VeyraProjectItems version="1"><Item itemID="1" guid="%s"/><Item itemID="1" guid="%s"/>'
          '</VeyraProjectItems>' % (SOURCE, SOURCE))
    write("ItemsXml", "truncated", '<VeyraProjectItems version="1"><Item itemID="18446744073709551616" guid="%s"' % SOURCE)


def socket_framing():
    def frame(text, version=1, header_bytes=24, descriptors=0, magic=0x4b4c5956, text_bytes=None):
        body = text.encode("utf-8")
        size = len(body) if text_bytes is None else text_bytes
        return (magic.to_bytes(4, "little") + version.to_bytes(2, "little") + header_bytes.to_bytes(2, "little")
                + size.to_bytes(4, "little") + descriptors.to_bytes(4, "little") + bytes(8) + body)
    hello = message(1, "Hello", {"application": "Splica", "connectionType": 0, "version": 1})
    reply = message(1, "Reply", {"status": 0, "handle": 1})
    write("SocketFraming", "two-frames", frame(hello) + frame(reply))
    write("SocketFraming", "truncated", frame(hello)[:40])
    write("SocketFraming", "over-limit", frame("", text_bytes=0xffffffff))
    write("SocketFraming", "descriptors-missing", frame(message(2, "Reply", {"status": 0}), descriptors=1))
    write("SocketFraming", "bad-version", frame(hello, version=2))


def media_file():
    """Tiny media files written by the ffmpeg program (32 x 18 pictures, a fraction of a
    second), and damaged copies of them: cut short, bytes changed."""
    encodes = {
        "ffv1-pcm.mkv": ["-f", "lavfi", "-i", "testsrc=size=32x18:rate=25:duration=0.2", "-f", "lavfi", "-i",
                         "sine=frequency=1000:sample_rate=44100:duration=0.2", "-c:v", "ffv1", "-c:a", "pcm_s16le"],
        "mpeg4-bframes.avi": ["-f", "lavfi", "-i", "testsrc=size=32x18:rate=25:duration=0.48", "-c:v", "mpeg4", "-bf", "2",
                              "-g", "6"],
        "mpeg4-aac.mov": ["-f", "lavfi", "-i", "testsrc=size=32x18:rate=30000/1001:duration=0.3", "-f", "lavfi", "-i",
                          "sine=frequency=500:sample_rate=48000:duration=0.3", "-c:v", "mpeg4", "-bf", "2", "-g", "4", "-c:a", "aac",
                          "-b:a", "32k"],
        "tone.wav": ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.1", "-c:a", "pcm_s16le"],
    }
    with tempfile.TemporaryDirectory() as work:
        for name, arguments in encodes.items():
            path = os.path.join(work, name)
            subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, "-fflags", "+bitexact", "-flags:v", "+bitexact",
                            "-map_metadata", "-1", path], check=True)
            with open(path, "rb") as media:
                data = media.read()
            write("MediaFile", name, data)
            stem, extension = os.path.splitext(name)
            write("MediaFile", stem + "-cut" + extension, data[:len(data) // 2])
            changed = bytearray(data)
            for at in range(len(changed) // 3, len(changed), max(1, len(changed) // 17)):
                changed[at] ^= 0x5A
            write("MediaFile", stem + "-changed" + extension, bytes(changed))


for target in ("ProjectJson", "FcpXml", "LayoutScript"):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
project_json()
fcp_xml()
preferences()
render_options()
wire_message()
engine_connection()
video_block()
text_and_guid()
debug_settings()
webvtt()
layout_script()
items_xml()
socket_framing()
media_file()
