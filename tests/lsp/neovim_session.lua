-- Drives Neovim, set up by the README's block, against zpp-lsp on a copy
-- of the examples: src/main.c is open; the checks press the README's keys
-- (K for a hover, gd for a definition), ask for completions in code and in
-- a comment, run :ZppOutput and compare the split with the output zpp
-- writes (examples/expected/main.p), type a name and an $include's file
-- name with Ctrl-X Ctrl-O, rename BUFSIZE across the tree with F2 and its
-- prompt and write every buffer, save the header with a new value and
-- hover again, and type a line that gives a diagnostic. Run by
-- neovim_test.sh with TREE in the environment. Ends Neovim with status 0
-- when every check holds, else 1 after a line on standard error per
-- failure.
--
-- The checks run in a coroutine that gives the editor back its main loop
-- while it waits, so keys typed into the typeahead are read as a user's
-- are: insert mode, the completion menu, the rename's prompt and the
-- server's answers all take their turns.
local tree = os.getenv("TREE")
local failures = 0

local function fail(what)
  io.stderr:write("FAIL: " .. what .. "\n")
  failures = failures + 1
end

local session

-- Waits until condition() holds, checking every interval ms, for at most
-- ms; true when it held. The editor runs its main loop meanwhile.
local function wait(ms, condition, interval)
  local deadline = vim.loop.now() + ms
  while not condition() do
    if vim.loop.now() > deadline then return false end
    vim.defer_fn(function()
      local ok, fault = coroutine.resume(session)
      if not ok then
        fail(tostring(fault))
        vim.cmd("cquit 1")
      end
    end, interval or 20)
    coroutine.yield()
  end
  return true
end

-- Puts keys (with <...> names) into the typeahead, as typed.
local function type_keys(keys)
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), "t", false)
end

-- A check that cannot go on raises an error, which fails the run too.
local function run_checks()
  local source = vim.api.nvim_get_current_buf()
  local function zpp_client()
    for _, client in pairs(vim.lsp.buf_get_clients(source)) do
      if client.name == "zpp" and client.initialized then return client end
    end
  end
  if not wait(10000, function() return zpp_client() ~= nil end, 20) then
    error("the README's set-up started no zpp client for src/main.c within 10 s")
  end

  -- The lines of the buffer in the floating window open, if any.
  local function floating_text()
    for _, window in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(window).relative ~= "" then
        local buffer = vim.api.nvim_win_get_buf(window)
        return table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, false), "\n")
      end
    end
  end

  -- "static char buffer[BUFSIZE];" is line 6: BUFSIZE comes from config/settings.h, line 1.
  vim.api.nvim_win_set_cursor(0, { 6, 22 })
  vim.api.nvim_feedkeys("K", "x", false)
  local function hover_shown()
    local text = floating_text()
    return text ~= nil and text:find("`512`", 1, true) ~= nil and text:find("config/settings.h:1", 1, true) ~= nil
  end
  if not wait(10000, hover_shown, 20) then
    fail("K on BUFSIZE showed: " .. vim.inspect(floating_text()))
  end
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= "" then vim.api.nvim_win_close(window, true) end
  end

  vim.api.nvim_feedkeys("gd", "x", false)
  local function at_definition()
    return vim.api.nvim_buf_get_name(0):find("/config/settings%.h$") ~= nil and vim.api.nvim_win_get_cursor(0)[1] == 1
  end
  if not wait(10000, at_definition, 20) then
    fail("gd on BUFSIZE went to " .. vim.api.nvim_buf_get_name(0) .. ":" .. vim.api.nvim_win_get_cursor(0)[1])
  end
  vim.api.nvim_set_current_buf(source)

  -- Completion in code lists BUFSIZE with its value; inside the comment of line 3 it lists nothing.
  local function completion_labels(line, character)
    local params = { textDocument = { uri = vim.uri_from_bufnr(source) }, position = { line = line, character = character } }
    local answers = vim.lsp.buf_request_sync(source, "textDocument/completion", params, 10000)
    local answer = answers and answers[zpp_client().id] and answers[zpp_client().id].result
    local items = answer and (answer.items or answer) or {}
    local labels = {}
    for _, item in ipairs(items) do labels[item.label] = item.detail or "" end
    return labels, items
  end
  local in_code, code_items = completion_labels(5, 22)
  if in_code["BUFSIZE"] ~= "512" then
    fail("completion on line 6 gave: " .. vim.inspect(code_items))
  end
  local _, comment_items = completion_labels(2, 5)
  if #comment_items ~= 0 then
    fail("completion inside a comment gave: " .. vim.inspect(comment_items))
  end

  -- :ZppOutput shows, in a split, the lines zpp writes for the source.
  local expected = {}
  for line in io.lines(tree .. "/expected/main.p") do table.insert(expected, (line:gsub("\r$", ""))) end
  local windows_before = #vim.api.nvim_list_wins()
  vim.cmd("ZppOutput")
  local shown
  local function output_shown()
    if #vim.api.nvim_list_wins() <= windows_before then return false end
    shown = vim.api.nvim_buf_get_lines(vim.api.nvim_get_current_buf(), 0, -1, false)
    return vim.deep_equal(shown, expected)
  end
  if not wait(10000, output_shown, 20) then
    fail(":ZppOutput showed " .. vim.inspect(shown) .. ", zpp writes " .. vim.inspect(expected))
  end
  vim.api.nvim_set_current_win(vim.fn.bufwinid(source))

  -- Typed with Ctrl-X Ctrl-O as the README's block sets it up: a name in
  -- force, and the name of a file in an -I folder. Each prefix has one
  -- match, which the menu puts in the line.
  local function line_of(number) return vim.api.nvim_buf_get_lines(source, number - 1, number, false)[1] end
  vim.api.nvim_win_set_cursor(0, { 7, 0 })
  type_keys("oint more[BUF")
  if not wait(10000, function() return line_of(8) == "int more[BUF" end) then
    error("typing after line 7 gave " .. vim.inspect(line_of(8)))
  end
  type_keys("<C-x><C-o>")
  if not wait(10000, function() return line_of(8) == "int more[BUFSIZE" end) then
    fail("Ctrl-X Ctrl-O after BUF left the line " .. vim.inspect(line_of(8)))
  end
  type_keys("];<Esc>")
  type_keys('O$include "se')
  if not wait(10000, function() return line_of(8) == '$include "se' end) then
    error("typing above line 8 gave " .. vim.inspect(line_of(8)))
  end
  type_keys("<C-x><C-o>")
  if not wait(10000, function() return line_of(8) == '$include "settings.h' end) then
    fail('Ctrl-X Ctrl-O after $include "se left the line ' .. vim.inspect(line_of(8)))
  end
  type_keys("<Esc>")
  if not wait(10000, function() return vim.fn.mode() == "n" end) then error("Escape left mode " .. vim.fn.mode()) end
  vim.api.nvim_buf_set_lines(source, 7, 8, false, {})
  if line_of(8) ~= "int more[BUFSIZE];" then fail("the completed line reads " .. vim.inspect(line_of(8))) end

  -- F2 on BUFSIZE and a new name in its prompt rename it across the tree
  -- (report.c is not open), the line just typed with it, and leave the
  -- comments and the literal alone; :wall writes each file.
  vim.api.nvim_win_set_cursor(0, { 6, 22 })
  type_keys("<F2>")
  if not wait(10000, function() return vim.fn.mode() == "c" and vim.fn.getcmdline() == "BUFSIZE" end) then
    fail("F2 on BUFSIZE opened no prompt holding it (mode " .. vim.fn.mode() .. ")")
  end
  type_keys("<C-u>BUFFER_SIZE<CR>")
  if not wait(10000, function() return line_of(6) == "static char buffer[BUFFER_SIZE];" end) then
    fail("after the rename line 6 reads " .. vim.inspect(line_of(6)))
  end
  vim.cmd("wall")
  local kept_and_renamed = {
    ["src/main.c"] = { "static char buffer[BUFFER_SIZE];", "int more[BUFFER_SIZE];", "/* BUFSIZE and MAX_USERS",
      '"BUFSIZE is not replaced' },
    ["config/settings.h"] = { "$define BUFFER_SIZE 512" },
    ["src/report.c"] = { "$define BUFFER_SIZE 1024", "so BUFSIZE keeps", "MAX_USERS * BUFFER_SIZE" },
  }
  for name, parts in pairs(kept_and_renamed) do
    local file = io.open(tree .. "/" .. name, "rb")
    local written = file and file:read("*a") or ""
    if file then file:close() end
    for _, part in ipairs(parts) do
      if not written:find(part, 1, true) then fail("after the rename " .. name .. " lacks " .. part) end
    end
  end
  vim.api.nvim_set_current_buf(source)

  -- config/settings.h, which gd opened and the rename changed, saved with a
  -- new value: the hover in the source gives it.
  local header = vim.fn.bufadd(tree .. "/config/settings.h")
  vim.fn.bufload(header)
  vim.api.nvim_buf_set_lines(header, 0, 1, false, { "$define BUFFER_SIZE 4096" })
  vim.api.nvim_buf_call(header, function() vim.cmd("write") end)
  local function hover_gives(value)
    local params = { textDocument = { uri = vim.uri_from_bufnr(source) }, position = { line = 5, character = 22 } }
    local answers = vim.lsp.buf_request_sync(source, "textDocument/hover", params, 10000)
    local answer = answers and answers[zpp_client().id] and answers[zpp_client().id].result
    local text = answer and answer.contents and answer.contents.value or ""
    return text:find(value, 1, true) ~= nil, text
  end
  if not wait(10000, function() return hover_gives("`4096`") end, 100) then
    fail("after config/settings.h was saved, hover on BUFFER_SIZE gave: " .. select(2, hover_gives("`4096`")))
  end

  -- An include of a file that exists nowhere, typed above the first line.
  vim.api.nvim_buf_set_lines(source, 0, 0, false, { '$include "missing.h"' })
  local function cannot_open()
    for _, diagnostic in ipairs(vim.diagnostic.get(source)) do
      if diagnostic.message == "cannot open missing.h" and diagnostic.lnum == 0 and
          diagnostic.severity == vim.diagnostic.severity.ERROR then
        return true
      end
    end
    return false
  end
  if not wait(10000, cannot_open, 20) then
    fail("no diagnostic \"cannot open missing.h\" on line 1; the buffer has: " .. vim.inspect(vim.diagnostic.get(source)))
  end

  vim.lsp.stop_client(zpp_client().id)
end

session = coroutine.create(function()
  local ok, fault = pcall(run_checks)
  if not ok then fail(tostring(fault)) end
  vim.cmd(failures == 0 and "qall!" or "cquit 1")
end)
local ok, fault = coroutine.resume(session)
if not ok then
  fail(tostring(fault))
  vim.cmd("cquit 1")
end
