#!/usr/bin/env python3
"""Stops whose texts a spreadsheet would take for formulas, through a
spreadsheet and back: haltestellen-datei export, then Python's csv module
reading and writing the table (always), or LibreOffice Calc opening it with
"Evaluate formulas" and saving it as CSV again (with --libreoffice; it needs
libreoffice-calc-nogui and takes a while, so scripts/test leaves it out).
haltestellen-datei import must then give back the record file byte for
byte.

    spreadsheet_roundtrip.py HALTESTELLEN-DATEI [--libreoffice]
"""

import csv
import io
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Texts as a user may type them: formulas, phone numbers, a leading minus,
# an at sign, apostrophes that are part of the text, and what needs quoting.
TEXTS = [
    ("=1+1", "Mitte", "=HYPERLINK(\"http://example.org\";\"Fahrplan\")"),
    ("+49 30 12345", "-Süd-", "@SUMME(A1:A9)"),
    ("'=schon markiert", "''-zwei", "'"),
    ("Bahnhof; Nord", "\"Altstadt\"", "Bäckerei Müller – frische Brötchen ab 6 Uhr, 5 €"),
    ("-", "@", "+"),
]



def record(k, name, district, werbung):
    """A record of the file: the texts in Windows-1252 with their length
    bytes, lines k and 255, the type "Bus"."""
    def text(value, size):
        data = value.encode("cp1252")
        return bytes([len(data)]) + data.ljust(size, b"\0")
    return text(name, 30) + text(district, 30) + bytes([k] + [0] * 8 + [255]) + text(werbung, 100) + b"\0"


def run(*args, stdin=None):
    result = subprocess.run(args, input=stdin, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{args[0]} {args[1]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout


def python_csv(table):
    """The table as Python's csv module reads and writes it again."""
    rows = csv.reader(io.StringIO(table.decode("utf-8-sig"), newline=""), delimiter=";")
    out = io.StringIO(newline="")
    csv.writer(out, delimiter=";", lineterminator="\r\n").writerows(rows)
    return "\ufeff".encode() + out.getvalue().encode()


def libreoffice(table, folder):
    """The table as LibreOffice Calc opens it, formulas evaluated, and saves
    it again: ";" between cells, UTF-8, German number formats."""
    source = folder / "tabelle.csv"
    source.write_bytes(table)
    out = folder / "aus"
    run("soffice", f"-env:UserInstallation=file://{folder}/profil", "--headless",
        "--infilter=CSV:59,34,76,1,,1031,false,false,false,false,false,1,true",
        "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,false,false,false,false,false",
        "--outdir", str(out), str(source))
    return (out / "tabelle.csv").read_bytes()


def main():
    tool = sys.argv[1]
    spreadsheets = {"Python csv": python_csv}
    if "--libreoffice" in sys.argv[2:]:
        spreadsheets["LibreOffice Calc"] = None
    folder = pathlib.Path(tempfile.mkdtemp(prefix="hs.", dir="/tmp"))
    try:
        records = b"".join(record(k, *texts) for k, texts in enumerate(TEXTS))
        (folder / "a.dat").write_bytes(records)
        table = run(tool, "export", str(folder / "a.dat"))
        for name, _, _ in TEXTS[:3]:
            assert f"\r\n'{name};".encode() in table, f"{name} is not marked as a text"
        for spreadsheet, through in spreadsheets.items():
            back = through(table) if through else libreoffice(table, folder)
            run(tool, "import", "-", str(folder / "b.dat"), stdin=back)
            if (folder / "b.dat").read_bytes() != records:
                sys.exit(f"{spreadsheet}: the records came back changed:\n{back.decode(errors='replace')}")
            print(f"{spreadsheet}: {len(TEXTS)} records back byte for byte")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
