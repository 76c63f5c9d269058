"""Wire format of the web service: query escaping and the answer line.

The client escapes every query value byte by byte in the Korean code page
(cp949): letters and digits stay, a space becomes "+", every other byte
becomes "%XX" with upper-case hex digits. Answers are one line of fields,
each written KEY#=%VALUE*=$, encoded in cp949 as well.
"""

import decimal

CODE_PAGE = "cp949"
FIELD_MARK = "#=%"
END_MARK = "*=$"

_PLAIN = frozenset(b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
_HEX = frozenset(b"0123456789abcdefABCDEF")


def escape_value(text):
    """Escapes one query key or value exactly as the client does."""
    out = []
    for b in text.encode(CODE_PAGE, errors="replace"):
        if b in _PLAIN:
            out.append(chr(b))
        elif b == 0x20:
            out.append("+")
        else:
            out.append("%%%02X" % b)
    return "".join(out)


def unescape_bytes(raw):
    """Undoes the escaping of one raw query component, giving bytes.

    "+" is a space, "%XX" is one byte; a "%" not followed by two hex digits
    stays as it is. Characters of the raw text above 0x7F (never sent by the
    client, but possible from elsewhere) are taken as the bytes they came
    from, since the request line is read as Latin-1.
    """
    data = raw.encode("latin-1", errors="replace")
    out = bytearray()
    i = 0
    n = len(data)
    while i < n:
        b = data[i]
        if b == 0x2B:  # "+"
            out.append(0x20)
            i += 1
        elif b == 0x25 and i + 2 < n and data[i + 1] in _HEX and data[i + 2] in _HEX:
            out.append(int(data[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(b)
            i += 1
    return bytes(out)


def decode_component(raw):
    """Decodes one raw query component into text (cp949)."""
    return unescape_bytes(raw).decode(CODE_PAGE, errors="replace")


def parse_query(query):
    """Splits a raw query string into an ordered list of [key, raw, decoded].

    The key is given decoded; pairs without "=" have an empty value; empty
    pieces (as in "a=1&&b=2") are skipped.
    """
    params = []
    if not query:
        return params
    for piece in query.split("&"):
        if piece == "":
            continue
        key, sep, raw = piece.partition("=")
        params.append([decode_component(key), raw, decode_component(raw)])
    return params


def split_target(target):
    """Splits a request target into (path, raw query); no "?" gives ""."""
    path, _, query = target.partition("?")
    return path, query


def answer_line(fields):
    """Builds the answer line from (key, value) pairs, in the given order."""
    return "".join("%s%s%s%s" % (key, FIELD_MARK, value, END_MARK) for key, value in fields)


def encode_answer(text):
    return text.encode(CODE_PAGE, errors="replace")


def get_field(answer, key):
    """Reads one field the way the client does (first occurrence of KEY#=%)."""
    start = answer.find(key + FIELD_MARK)
    if start < 0:
        return ""
    start += len(key) + len(FIELD_MARK)
    end = answer.find(END_MARK, start)
    if end < 0:
        return ""
    return answer[start:end]


def program_version(text):
    """Dotted digits ("3.2.0") as a tuple of numbers, or None."""
    parts = (text or "").strip().split(".")
    if not parts or not all(p.isdigit() and p.isascii() for p in parts):
        return None
    return tuple(int(p) for p in parts)


def compare_driver_versions(a, b):
    """Compares driver versions such as "2.10" and "1.00": -1, 0 or 1.

    Versions are decimal numbers ("2.1" equals "2.10"); when either is not,
    both are compared as dotted digits; an unreadable text is older than
    any readable one.
    """
    def as_decimal(text):
        try:
            return decimal.Decimal((text or "").strip())
        except decimal.InvalidOperation:
            return None

    da, db = as_decimal(a), as_decimal(b)
    if da is not None and db is not None and da.is_finite() and db.is_finite():
        return (da > db) - (da < db)
    ta, tb = program_version(a), program_version(b)
    ka = (0, ()) if ta is None else (1, ta)
    kb = (0, ()) if tb is None else (1, tb)
    return (ka > kb) - (ka < kb)
