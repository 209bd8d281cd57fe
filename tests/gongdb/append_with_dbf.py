#!/usr/bin/python3
"""Appends notices to a Gong table with python3-dbf, a dBASE tool that keeps
no NDX indexes: the way an operator's own script might add to the board.

    append_with_dbf.py TABLE.dbf NYNO:TITLE:BODY...

Texts are UTF-8 on the command line; the table's code page says how they are
stored.
"""
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open(dbf.READ_WRITE)
for notice in sys.argv[2:]:
    nyno, title, body = notice.split(":", 2)
    table.append({"nyno": int(nyno), "nydate": "2026-12-12", "title": title, "bigo": body, "qty": 0})
table.close()
