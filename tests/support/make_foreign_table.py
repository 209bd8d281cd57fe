#!/usr/bin/python3
"""Writes a notice table the way another dBASE tool might hand one over.

    make_foreign_table.py DIR

Makes DIR/Gong.dbf and DIR/Gong.dbt with python3-dbf and no index files:
the board's five fields in an order and widths of their own (NYDATE C(10),
QTY N(6,0), TITLE C(60), NYNO N(5,0), BIGO memo) and a field the board does
not know (WRITER C(20)), code-page mark 0x4E, Korean text in EUC-KR.
Notices 1 to 25 in record order; 7, 12 and 25 carry the deletion mark.
Notice 9's counter is the largest its field holds, notice 16 has no body and
notice 18's body spans several memo blocks.

DIR/expected.json lists every record (UTF-8) with its deletion mark, for
comparing what a reader sees with what was written.
"""
import json
import os
import sys

import dbf

FIELDS = "NYDATE C(10); QTY N(6,0); TITLE C(60); WRITER C(20); NYNO N(5,0); BIGO M"
COUNT = 25
DELETED = {7, 12, 25}
TOPICS = ["정기 점검 안내", "새 상품 소개", "설 연휴 배송 일정", "회원 약관 개정", "고객센터 운영 시간 변경",
          "홈페이지 새 단장", "이벤트 당첨자 발표"]
WRITERS = ["admin", "관리자", "webmaster", "운영팀"]


def notice(n):
    if n == 16:
        body = ""
    elif n == 18:
        body = "\r\n".join(f"{i}번째 줄: 자세한 내용은 고객센터로 문의해 주십시오." for i in range(1, 60))
    else:
        body = f"여러분 안녕하십니까.\r\n{n}번 공지의 본문입니다.\r\n\r\n고맙습니다."
    return {
        "NYNO": n,
        "NYDATE": f"2002-{(n - 1) // 10 + 3:02d}-{(n - 1) % 10 * 3 + 1:02d}",
        "TITLE": f"{TOPICS[n % len(TOPICS)]} {n}",
        "WRITER": WRITERS[n % len(WRITERS)],
        "BIGO": body,
        "QTY": 999999 if n == 9 else n * 13 % 500,
        "deleted": n in DELETED,
    }


def main():
    folder = sys.argv[1]
    notices = [notice(n) for n in range(1, COUNT + 1)]
    table = dbf.Table(os.path.join(folder, "Gong.dbf"), FIELDS, dbf_type="db3", codepage="cp949")
    table.open(dbf.READ_WRITE)
    try:
        for n in notices:
            table.append({k.lower(): v for k, v in n.items() if k != "deleted"})
            if n["deleted"]:
                dbf.delete(table[-1])
    finally:
        table.close()
    with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(notices, f, ensure_ascii=False, indent=1)


main()
