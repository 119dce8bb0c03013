#!/usr/bin/env python3
"""Writes the reader's own test messages: real-shaped mail of the common kinds, one message per
charset the reader knows, LF-only copies and messages broken on purpose. Run it from any folder; it
rewrites the files beside itself. Output is deterministic."""
import base64
import os
import quopri
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, text, lf_copy=False):
    data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    if lf_copy:
        with open(os.path.join(HERE, name.replace(".eml", ".lf.eml")), "wb") as f:
            f.write(data.replace(b"\r\n", b"\n"))


def b64(data, width=76):
    s = base64.b64encode(data).decode()
    return "\n".join(s[i:i + width] for i in range(0, len(s), width))


def qp(text, charset="utf-8"):
    return quopri.encodestring(text.encode(charset)).decode("ascii")


PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                    "0000000d4944415478da63f8cfc0f01f0005000201a1e2c0a50000000049454e44ae426082")
PDF = b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n" + bytes(range(256)) + b"\n%%EOF\n"

HEAD = """Return-Path: <news@shop.example>
Received: from mx.shop.example (mx.shop.example [192.0.2.10])
\tby mail.example.org with ESMTPS id 4Xy7Zq
\tfor <ann@example.org>; Tue, 5 Mar 2024 14:03:09 +0100 (CET)
DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=shop.example; s=s1;
\th=from:to:subject:date; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;
\tb=dGVzdCBzaWduYXR1cmUgbm90IHJlYWwgYnV0IHNoYXBlZCBsaWtlIG9uZQ==
"""

write("plain.eml", """From: Ann Example <ann@example.org>
To: Bob <bob@example.org>
Subject: Lunch on Friday?
Date: Tue, 5 Mar 2024 14:03:09 +0100
Message-ID: <plain-1@example.org>
MIME-Version: 1.0
Content-Type: text/plain; charset=us-ascii
Content-Transfer-Encoding: 7bit

Hi Bob,

shall we have lunch on Friday? The usual place at noon.

-- 
Ann
""", lf_copy=True)

german = "Grüße aus Köln!\n\nDie Straße ist gesperrt, wir treffen uns am Café gegenüber.\n" + \
    "Eine sehr lange Zeile, die mit weichen Zeilenumbrüchen im Quoted-Printable-Format umbrochen werden muss, " \
    "weil sie deutlich länger als sechsundsiebzig Zeichen ist.\n"
write("quoted-printable.eml", """From: =?iso-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.de>
To: ann@example.org
Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=
Date: Mon, 4 Mar 2024 09:15:00 +0100
Message-ID: <qp-1@example.de>
MIME-Version: 1.0
Content-Type: text/plain; charset="ISO-8859-1"
Content-Transfer-Encoding: quoted-printable

""" + qp(german, "iso-8859-1"), lf_copy=True)

news_text = "Spring sale: 20 % off everything.\n\nView in your browser: https://shop.example/s/2024\n"
news_html = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>td{font-family:Arial}</style></head>"
             "<body><table width=\"600\"><tr><td><h1>Spring sale – 20 % off</h1><p>Everything in the shop, "
             "this week only. <a href=\"https://shop.example/s/2024?utm_source=newsletter&amp;utm_medium=email\">"
             "Shop now</a></p><p style=\"color:#888\">Unsubscribe: https://shop.example/u/abc</p></td></tr>"
             "</table></body></html>\n")
write("newsletter-alternative.eml", HEAD + """From: "Shop Example" <news@shop.example>
To: ann@example.org
Subject: =?utf-8?B?8J+MtyBTcHJpbmcgc2FsZSDigJMgMjAgJSBvZmY=?=
Date: Tue, 5 Mar 2024 13:03:09 +0000
Message-ID: <20240305130309.1234@shop.example>
List-Unsubscribe: <https://shop.example/u/abc>, <mailto:unsub@shop.example?subject=abc>
List-Unsubscribe-Post: List-Unsubscribe=One-Click
MIME-Version: 1.0
Content-Type: multipart/alternative;
 boundary="----=_Part_4711_1234567.1709643789000"

------=_Part_4711_1234567.1709643789000
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

""" + qp(news_text) + """
------=_Part_4711_1234567.1709643789000
Content-Type: text/html; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

""" + qp(news_html) + """
------=_Part_4711_1234567.1709643789000--
""", lf_copy=True)

write("mixed-attachments.eml", """From: Carla <carla@example.net>
To: ann@example.org, "Smith, Bob" <bob@example.org>
Cc: =?UTF-8?Q?Eva_M=C3=BCller?= <eva@example.org>
Subject: Invoice and photo
Date: Wed, 6 Mar 2024 18:22:41 -0500
Message-ID: <mixed-1@example.net>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="=_mixed_0001"

This is a multi-part message in MIME format.

--=_mixed_0001
Content-Type: multipart/alternative; boundary="=_alt_0002"

--=_alt_0002
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

Here are the invoice and the photo – thanks!

--=_alt_0002
Content-Type: text/html; charset=utf-8
Content-Transfer-Encoding: 8bit

<p>Here are the invoice and the photo &ndash; thanks!</p>

--=_alt_0002--

--=_mixed_0001
Content-Type: application/pdf; name="Rechnung 2024-03.pdf"
Content-Disposition: attachment; filename="Rechnung 2024-03.pdf"
Content-Transfer-Encoding: base64

""" + b64(PDF) + """

--=_mixed_0001
Content-Type: image/png
Content-Disposition: attachment;
 filename*=UTF-8''Stra%C3%9Fe%20im%20Fr%C3%BChling.png
Content-Transfer-Encoding: base64

""" + b64(PNG) + """
--=_mixed_0001--
""", lf_copy=True)

write("forward-rfc822.eml", """From: Bob <bob@example.org>
To: ann@example.org
Subject: Fwd: Invoice and photo
Date: Thu, 7 Mar 2024 08:00:00 +0000
Message-ID: <fwd-1@example.org>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="fwd-outer"

--fwd-outer
Content-Type: text/plain; charset=us-ascii

See the forwarded message below.

--fwd-outer
Content-Type: message/rfc822
Content-Disposition: inline

From: Carla <carla@example.net>
To: bob@example.org
Subject: Invoice
Date: Wed, 6 Mar 2024 18:22:41 -0500
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="fwd-inner"

--fwd-inner
Content-Type: text/plain

The invoice.
--fwd-inner
Content-Type: application/pdf; name=invoice.pdf
Content-Transfer-Encoding: base64

""" + b64(PDF) + """
--fwd-inner--

--fwd-outer--
""", lf_copy=True)

write("rfc2231-names.eml", """From: ann@example.org
To: bob@example.org
Subject: Names
Message-ID: <names-1@example.org>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary=names

--names
Content-Type: text/plain

Four files with awkward names.
--names
Content-Type: application/octet-stream
Content-Disposition: attachment;
 filename*1*=%20Teil%20zwei.txt;
 filename*0*=UTF-8''Sehr%20langer%20Name%20%E2%80%93
Content-Transfer-Encoding: base64

""" + b64(b"one") + """
--names
Content-Type: application/octet-stream; name="=?UTF-8?B?w6TDtsO8LnppcA==?="

""" + "two" + """
--names
Content-Type: application/octet-stream
Content-Disposition: attachment; filename="fallback.bin"; filename*=iso-8859-1''caf%E9.bin

three
--names
Content-Type: application/x-sh
Content-Disposition: attachment; filename="../../.config/autostart/run.sh"

#!/bin/sh
--names--
""", lf_copy=True)

write("related-inline-images.eml", """From: Design <design@example.com>
To: ann@example.org
Subject: Mock-up
Message-ID: <rel-1@example.com>
MIME-Version: 1.0
Content-Type: multipart/related; boundary="rel"; type="text/html"

--rel
Content-Type: text/html; charset=utf-8

<p>Mock-up:</p><img src="cid:logo@example.com">
--rel
Content-Type: image/png
Content-ID: <logo@example.com>
Content-Disposition: inline
Content-Transfer-Encoding: base64

""" + b64(PNG) + """
--rel--
""")

write("calendar-invite.eml", """From: Cal <cal@example.org>
To: ann@example.org
Subject: Invitation: Review
Message-ID: <cal-1@example.org>
MIME-Version: 1.0
Content-Type: multipart/alternative; boundary="cal"

--cal
Content-Type: text/plain; charset=utf-8

Review, Friday 10:00.
--cal
Content-Type: text/calendar; charset=utf-8; method=REQUEST

BEGIN:VCALENDAR
METHOD:REQUEST
BEGIN:VEVENT
SUMMARY:Review
END:VEVENT
END:VCALENDAR
--cal--
""")

# Broken on purpose.
write("broken-missing-closing-delimiter.eml", """From: ann@example.org
Subject: Truncated multipart
Content-Type: multipart/mixed; boundary="open"

--open
Content-Type: text/plain

The attachment follows.
--open
Content-Type: application/pdf; name=report.pdf
Content-Transfer-Encoding: base64

""" + b64(PDF) + "\n", lf_copy=True)

write("broken-early-lf-blank-line.eml",
      b"From: ann@example.org\nSubject: LF header, CR LF later\n\nQuoted message:\r\n"
      b"From: someone@example.net\r\n\r\nold text\r\n")

write("broken-no-blank-line.eml", "From: ann@example.org\nSubject: headers only\nX-Note: no body\n")
write("broken-bad-base64.eml", """Content-Type: multipart/mixed; boundary=b

--b
Content-Type: image/png; name=x.png
Content-Transfer-Encoding: base64

iVBORw0KGgo*&^%$#@!===abc=d
--b
Content-Type: text/plain
Content-Transfer-Encoding: base64

!!!!
--b--
""")
deep = "Subject: deep nesting\n"
for i in range(40):
    deep += 'Content-Type: multipart/mixed; boundary="lvl%02dx"\n\n--lvl%02dx\n' % (i, i)
deep += "Content-Type: text/plain\n\ndeepest\n"
for i in reversed(range(40)):
    deep += "--lvl%02dx--\n" % i
write("broken-deep-nesting.eml", deep)
write("broken-boundary-mismatch.eml", """Content-Type: multipart/mixed; boundary="declared"

--different
Content-Type: text/plain

text nobody delimits
--different--
""")
write("broken-header-garbage.eml",
      b"From: \xff\xfe\x00garbage\r\nSubject: =?x-unknown?Q?=ZZ?= =?utf-8?B?####?=\r\n"
      b"Content-Type: text/plain; charset=\"no-such-charset\r\n"
      b"Content-Transfer-Encoding: quoted-printable\r\n\r\nbroken =\r\nsoft =G1 end=")
write("broken-truncated.eml", """From: ann@example.org
Content-Type: multipart/mixed; boundary="cut"

--cut
Content-Type: text/plain

before the cut
--cut
Content-Type: image/jpeg; name=cut.jpg
Content-Transfer-Encoding: base64

""" + b64(PNG * 4)[:150])
write("broken-rfc2231-overflow.eml", """Content-Type: multipart/mixed; boundary=o

--o
Content-Type: application/octet-stream
Content-Disposition: attachment; filename=safe.bin;
 filename*18446744073709551616=x; filename*99999999999999999999999999999999=y

data
--o--
""")
# Raw 8-bit letters inside Q encoded words, as some mailers send them.
write("raw-8bit-encoded-words.eml",
      b"From: =?iso-8859-1?Q?J=F6rg_M\xfcller?= <joerg@example.de>\r\n"
      b"To: ann@example.org\r\n"
      b"Subject: =?iso-8859-1?Q?Fr\xf6sche_und_Kr=F6ten?=\r\n"
      b"Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
      b"MIME-Version: 1.0\r\n"
      b"Content-Type: multipart/mixed; boundary=\"pond\"\r\n\r\n"
      b"--pond\r\n"
      b"Content-Type: text/plain; charset=iso-8859-1\r\n"
      b"Content-Transfer-Encoding: 8bit\r\n\r\n"
      b"Fr\xf6sche im Teich.\r\n"
      b"--pond\r\n"
      b"Content-Type: text/plain; name=\"=?iso-8859-1?Q?Kr\xf6te.txt?=\"\r\n"
      b"Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?Kr\xf6te.txt?=\"\r\n\r\n"
      b"quak\r\n"
      b"--pond--\r\n")

# One message per charset the reader knows: subject as an encoded word and body in that charset.
CHARSETS = [
    ("UTF-8", "utf-8", "Grüße 🌍 日本語", "base64"),
    ("US-ASCII", "ascii", "plain ascii text", "7bit"),
    ("ISO-8859-1", "latin-1", "Grüße aus Köln, café", "quoted-printable"),
    ("ISO-8859-2", "iso8859_2", "Zażółć gęślą jaźń", "quoted-printable"),
    ("ISO-8859-3", "iso8859_3", "Ħaġar ta' Malta", "quoted-printable"),
    ("ISO-8859-4", "iso8859_4", "Rīga un Šiauļi", "quoted-printable"),
    ("ISO-8859-5", "iso8859_5", "Привет, мир", "8bit"),
    ("ISO-8859-6", "iso8859_6", "مرحبا بالعالم", "8bit"),
    ("ISO-8859-7", "iso8859_7", "Καλημέρα κόσμε", "8bit"),
    ("ISO-8859-8", "iso8859_8", "שלום עולם", "8bit"),
    ("ISO-8859-9", "iso8859_9", "Günaydın İstanbul", "quoted-printable"),
    ("ISO-8859-10", "iso8859_10", "Þórshöfn og Ŋ", "quoted-printable"),
    ("ISO-8859-11", "iso8859_11", "สวัสดีชาวโลก", "base64"),
    ("ISO-8859-13", "iso8859_13", "Rīga, Ķemeri, Šiauliai", "quoted-printable"),
    ("ISO-8859-14", "iso8859_14", "Ŵyn a ŷd", "quoted-printable"),
    ("ISO-8859-15", "iso8859_15", "Preis: 20 €", "quoted-printable"),
    ("ISO-8859-16", "iso8859_16", "Științe în România", "quoted-printable"),
    ("windows-1250", "cp1250", "Příliš žluťoučký kůň", "quoted-printable"),
    ("windows-1251", "cp1251", "Съешь же ещё этих булок", "8bit"),
    ("windows-1252", "cp1252", "„Anführung“ – 20 €", "quoted-printable"),
    ("windows-1253", "cp1253", "Γειά σου κόσμε", "8bit"),
    ("windows-1254", "cp1254", "Şişli’de buluşalım", "quoted-printable"),
    ("windows-1255", "cp1255", "שלום ₪", "8bit"),
    ("windows-1256", "cp1256", "السلام عليكم", "8bit"),
    ("windows-1257", "cp1257", "Vilnius – Kaunas", "quoted-printable"),
    ("windows-1258", "cp1258", "Đông Hà", "quoted-printable"),
    ("windows-874", "cp874", "สวัสดี", "base64"),
    ("TIS-620", "tis_620", "ภาษาไทย", "base64"),
    ("KOI8-R", "koi8_r", "Привет, мир", "8bit"),
    ("KOI8-U", "koi8_u", "Привіт, світ", "8bit"),
    ("IBM850", "cp850", "Grüße, Señor", "8bit"),
    ("IBM866", "cp866", "Здравствуйте", "8bit"),
    ("macintosh", "mac_roman", "Café – ƒ", "8bit"),
    ("ISO-2022-JP", "iso2022_jp", "日本語のテキスト", "7bit"),
    ("ISO-2022-JP-2", "iso2022_jp_2", "日本語と한국어", "7bit"),
    ("ISO-2022-KR", "iso2022_kr", "안녕하세요 세계", "7bit"),
    ("Shift_JIS", "shift_jis", "日本語のテキスト", "base64"),
    ("Windows-31J", "cp932", "①日本語", "base64"),
    ("EUC-JP", "euc_jp", "日本語のテキスト", "8bit"),
    ("EUC-KR", "euc_kr", "안녕하세요 세계", "8bit"),
    ("GB2312", "gb2312", "你好，世界", "base64"),
    ("GBK", "gbk", "你好，世界", "base64"),
    ("GB18030", "gb18030", "你好，世界 🌍", "base64"),
    ("Big5", "big5", "您好，世界", "base64"),
    ("Big5-HKSCS", "big5hkscs", "您好，世界", "base64"),
    ("UTF-16", "utf-16", "Grüße 🌍", "base64"),
    ("UTF-16BE", "utf-16-be", "Grüße 🌍", "base64"),
    ("UTF-16LE", "utf-16-le", "Grüße 🌍", "base64"),
    ("UTF-32", "utf-32", "Grüße 🌍", "base64"),
    ("UTF-32BE", "utf-32-be", "Grüße 🌍", "base64"),
    ("UTF-32LE", "utf-32-le", "Grüße 🌍", "base64"),
    ("UTF-7", "utf-7", "Grüße", "7bit"),
]
expected_lines = []
for name, codec, sample, cte in CHARSETS:
    body = sample.encode(codec)
    if cte == "base64":
        body_text = b64(body).encode()
    elif cte == "quoted-printable":
        body_text = quopri.encodestring(body)
    else:
        body_text = body
    words = "=?%s?B?%s?=" % (name, base64.b64encode(sample.encode(codec)).decode())
    msg = ("From: charset test <charsets@example.org>\r\nSubject: %s\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"%s\"\r\nContent-Transfer-Encoding: %s\r\n\r\n"
           % (words, name, cte)).encode() + body_text
    with open(os.path.join(HERE, "charsets", name + ".eml"), "wb") as f:
        f.write(msg)
    expected_lines.append("%s\t%s" % (name, sample))
with open(os.path.join(HERE, "charsets", "EXPECTED.tsv"), "w", encoding="utf-8") as f:
    f.write("\n".join(expected_lines) + "\n")
