-- wrk script for bench/memory.sh: a mix of every reading page of the board
-- (list pages, views, the front box, the popup, the password requests, the
-- editor and its refusal, an unknown action), each with a random page or
-- notice, sent to /board/Tavrix.exe. When the run ends it prints "answered
-- OK BAD", BAD being the responses that were not status 200 with a body.
--   wrk ... -s bench/memory_load.lua URL -- NOTICES
local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end

function init(args)
  notices = tonumber(args[1]) or 65535
  pages = math.floor((notices + 9) / 10)
  ok, bad, sent = 0, 0, 0
  math.randomseed(os.time() * 100 + id)
end

local form = { ["Content-Type"] = "application/x-www-form-urlencoded" }

function request()
  sent = sent + 1
  local kind = sent % 10
  local nyno = math.random(notices)
  local page = math.random(pages)
  local path = "/board/Tavrix.exe?"
  if kind <= 2 then
    return wrk.format("GET", path .. "action=GongList2&page=" .. page)
  elseif kind <= 4 then
    return wrk.format("GET", path .. "action=GongView2&page=" .. page .. "&nyno=" .. nyno)
  elseif kind == 5 then
    return wrk.format("GET", path .. "action=GongList1")
  elseif kind == 6 then
    return wrk.format("GET", path .. "action=GongView1&nyno=" .. nyno)
  elseif kind == 7 then
    local asks = { "action=GongNew2&job=New", "action=GongEdit2&job=Edit&page=1&nyno=" .. nyno,
                   "action=GongDel2&page=1&nyno=" .. nyno, "action=GongNoSuchPage" }
    return wrk.format("GET", path .. asks[math.random(#asks)])
  elseif kind == 8 then
    return wrk.format("POST", "/board/Tavrix.exe", form,
                      "action=GongWrite2&job=Edit&page=1&nyno=" .. nyno .. "&password=1827364")
  else
    return wrk.format("POST", "/board/Tavrix.exe", form,
                      "action=GongWrite2&job=New&password=" .. (math.random(2) == 1 and "1827364" or "0000000"))
  end
end

function response(status, headers, body)
  if status == 200 and #body > 0 then
    ok = ok + 1
  else
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local good, wrong = 0, 0
  for _, thread in ipairs(threads) do
    good = good + thread:get("ok")
    wrong = wrong + thread:get("bad")
  end
  io.write(string.format("answered %d %d\n", good, wrong))
end
