-- Drives Neovim's built-in LSP client against zpp-lsp on a copy of the
-- examples: opens src/main.c, and checks a hover, a definition, a
-- completion and a diagnostic that the client received. Run by neovim_test.sh as
--   nvim --headless --clean -c "luafile neovim_session.lua"
-- with ZPP_LSP and TREE in the environment. Ends Neovim with status 0 when
-- every check holds, else 1 after a line on standard error per failure.
local server = os.getenv("ZPP_LSP")
local tree = os.getenv("TREE")
local failures = 0

local function fail(what)
  io.stderr:write("FAIL: " .. what .. "\n")
  failures = failures + 1
end

vim.cmd("edit " .. vim.fn.fnameescape(tree .. "/src/main.c"))
local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({ cmd = { server }, root_dir = tree, name = "zpp" })
if not client then
  io.stderr:write("FAIL: the client did not start zpp-lsp\n")
  vim.cmd("cquit 1")
end
vim.lsp.buf_attach_client(buffer, client)
if not vim.wait(10000, function()
  local started = vim.lsp.get_client_by_id(client)
  return started ~= nil and started.initialized
end, 20) then
  fail("the server was not initialized within 10 s")
end

local function request(method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(buffer, method, params, 10000)
  if not answers or not answers[client] then return nil end
  return answers[client].result
end

-- "static char buffer[BUFSIZE];" is line 6: BUFSIZE comes from config/settings.h, line 1.
local hover = request("textDocument/hover", 5, 22)
local hover_text = hover and hover.contents and hover.contents.value or ""
if not hover_text:find("`512`", 1, true) or not hover_text:find("config/settings.h:1", 1, true) then
  fail("hover on BUFSIZE gave: " .. vim.inspect(hover))
end

local definition = request("textDocument/definition", 5, 22)
if vim.tbl_islist(definition) then definition = definition[1] end
if not definition or not definition.uri:find("/config/settings%.h$") or definition.range.start.line ~= 0 then
  fail("definition of BUFSIZE gave: " .. vim.inspect(definition))
end

-- Completion in code lists BUFSIZE with its value; inside the comment of line 3 it lists nothing.
local function completion_labels(line, character)
  local answer = request("textDocument/completion", line, character)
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

-- An include of a file that exists nowhere, typed above the first line.
vim.api.nvim_buf_set_lines(buffer, 0, 0, false, { '$include "missing.h"' })
local function cannot_open()
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    if diagnostic.message == "cannot open missing.h" and diagnostic.lnum == 0 and
        diagnostic.severity == vim.diagnostic.severity.ERROR then
      return true
    end
  end
  return false
end
if not vim.wait(10000, cannot_open, 20) then
  fail("no diagnostic \"cannot open missing.h\" on line 1; the buffer has: " .. vim.inspect(vim.diagnostic.get(buffer)))
end

vim.lsp.stop_client(client)
vim.cmd(failures == 0 and "qall!" or "cquit 1")
