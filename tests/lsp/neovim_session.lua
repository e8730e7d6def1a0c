-- Drives Neovim, set up by the README's block, against zpp-lsp on a copy
-- of the examples: src/main.c is open; the checks press the README's keys
-- (K for a hover, gd for a definition), ask for completions in code and in
-- a comment, run :ZppOutput and compare the split
-- with the output zpp writes (examples/expected/main.p), rename BUFSIZE
-- across the tree, save the header with a new value and hover again, and
-- type a line that gives a diagnostic. Run by neovim_test.sh with TREE in the
-- environment. Ends Neovim with status 0 when every check holds, else 1
-- after a line on standard error per failure.
local tree = os.getenv("TREE")
local failures = 0

local function fail(what)
  io.stderr:write("FAIL: " .. what .. "\n")
  failures = failures + 1
end

-- A check that cannot go on raises an error, which fails the run too.
local function run_checks()
  local source = vim.api.nvim_get_current_buf()
  local function zpp_client()
    for _, client in pairs(vim.lsp.buf_get_clients(source)) do
      if client.name == "zpp" and client.initialized then return client end
    end
  end
  if not vim.wait(10000, function() return zpp_client() ~= nil end, 20) then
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
  if not vim.wait(10000, hover_shown, 20) then
    fail("K on BUFSIZE showed: " .. vim.inspect(floating_text()))
  end
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= "" then vim.api.nvim_win_close(window, true) end
  end

  vim.api.nvim_feedkeys("gd", "x", false)
  local function at_definition()
    return vim.api.nvim_buf_get_name(0):find("/config/settings%.h$") ~= nil and vim.api.nvim_win_get_cursor(0)[1] == 1
  end
  if not vim.wait(10000, at_definition, 20) then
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
  if not vim.wait(10000, output_shown, 20) then
    fail(":ZppOutput showed " .. vim.inspect(shown) .. ", zpp writes " .. vim.inspect(expected))
  end
  vim.api.nvim_set_current_win(vim.fn.bufwinid(source))

  -- Renaming BUFSIZE edits its $defines and replaced places across the tree
  -- (report.c is not open), and leaves the comment and the literal alone.
  local rename_params = { textDocument = { uri = vim.uri_from_bufnr(source) }, position = { line = 5, character = 22 },
    newName = "BUFFER_SIZE" }
  local renamed = vim.lsp.buf_request_sync(source, "textDocument/rename", rename_params, 10000)
  local edit = renamed and renamed[zpp_client().id] and renamed[zpp_client().id].result
  if not edit then
    fail("rename of BUFSIZE gave: " .. vim.inspect(renamed))
  else
    vim.lsp.util.apply_workspace_edit(edit, "utf-16")
    local function lines_of(name)
      return table.concat(vim.api.nvim_buf_get_lines(vim.fn.bufadd(tree .. "/" .. name), 0, -1, false), "\n")
    end
    local kept_and_renamed = {
      ["src/main.c"] = { "static char buffer[BUFFER_SIZE];", "/* BUFSIZE and MAX_USERS", '"BUFSIZE is not replaced' },
      ["config/settings.h"] = { "$define BUFFER_SIZE 512" },
      ["src/report.c"] = { "$define BUFFER_SIZE 1024", "so BUFSIZE keeps", "MAX_USERS * BUFFER_SIZE" },
    }
    for name, parts in pairs(kept_and_renamed) do
      for _, part in ipairs(parts) do
        if not lines_of(name):find(part, 1, true) then fail("after the rename " .. name .. " lacks " .. part) end
      end
    end
    vim.api.nvim_set_current_buf(source)
  end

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
  if not vim.wait(10000, function() return hover_gives("`4096`") end, 100) then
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
  if not vim.wait(10000, cannot_open, 20) then
    fail("no diagnostic \"cannot open missing.h\" on line 1; the buffer has: " .. vim.inspect(vim.diagnostic.get(source)))
  end

  vim.lsp.stop_client(zpp_client().id)
end

local ok, fault = pcall(run_checks)
if not ok then fail(tostring(fault)) end
vim.cmd(failures == 0 and "qall!" or "cquit 1")
