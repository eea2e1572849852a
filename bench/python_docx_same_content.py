"""Builds, with python-docx, a document of the same content as the offer
export: every section's heading and paragraphs of a payload JSON, on the
offer template. Used by export_bench for a side-by-side timing.

usage: python_docx_same_content.py TEMPLATE PAYLOAD_JSON OUT_DOCX
"""
import json
import sys

import docx
from docx.shared import Pt


def main():
    template, payload_path, out = sys.argv[1:4]
    with open(payload_path, encoding="utf-8") as f:
        payload = json.load(f)
    document = docx.Document(template)
    anchor = None
    for p in document.paragraphs:
        if "[[HINTA_YHTEENSA]]" in p.text:
            anchor = p
            break
    for section in payload.get("sections", []):
        heading = anchor.insert_paragraph_before(section.get("title", ""), style="Normal")
        run = heading.runs[0]
        run.font.name = "Mark Offc Extra Light"
        run.font.size = Pt(30)
        for text in section.get("paragraphs", []):
            p = anchor.insert_paragraph_before(text, style="Normal")
            p.paragraph_format.space_after = Pt(4)
            p.runs[0].font.name = "Mark Offc Pro"
            p.runs[0].font.size = Pt(10)
    document.save(out)


if __name__ == "__main__":
    main()
