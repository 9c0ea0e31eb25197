-- Neovim's own LSP client against `qx lsp`: open a program with mistakes, read the
-- diagnostics, complete a command by the omni completion, go to a label's definition, mend the
-- compile errors and read the checker's findings that remain. The
-- client configuration is the README's (QX_CONFIG); every result goes to QX_RESULT, one
-- "key=value" a line, for the test script to compare. Each step waits for its event; a timer
-- ends a run that hangs.

local result_path = os.getenv("QX_RESULT")
local results = {}

local function report(key, value)
  table.insert(results, key .. "=" .. tostring(value))
end

local function finish(failed)
  local file = assert(io.open(result_path, "w"))
  file:write(table.concat(results, "\n") .. "\n")
  file:close()
  vim.cmd(failed and "cquit!" or "qall!")
end

local function fail(message)
  report("failure", message)
  finish(true)
end

vim.defer_fn(function() fail("timed out") end, 60000)

dofile(os.getenv("QX_CONFIG"))
vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("QX_PROGRAM")))
report("fileencoding", vim.bo.fileencoding)
report("line1", vim.api.nvim_buf_get_lines(0, 0, 1, false)[1])

local function reportDiagnostics(key)
  local diagnostics = vim.diagnostic.get(0)
  table.sort(diagnostics, function(a, b) return a.lnum < b.lnum end)
  for _, d in ipairs(diagnostics) do
    report(key, string.format("%d:%d-%d:%d severity %d code %s %s: %s", d.lnum, d.col,
      d.end_lnum, d.end_col, d.severity, tostring(d.code), d.source, d.message))
  end
end

-- Diagnostics arrive as the document opens.
if not vim.wait(30000, function() return #vim.diagnostic.get(0) > 0 end, 20) then
  return fail("no diagnostics")
end
reportDiagnostics("diagnostic")

-- Mend the compile errors (the speed out of range, the call completed without parameters): the
-- program compiles, and the checker's findings come in their place.
local function fixMistakes()
  vim.api.nvim_buf_set_lines(0, 3, 4, true, { "SetVmax(0,200)" })
  vim.api.nvim_buf_set_lines(0, 10, 11, true, { "" })
  local function compiled()
    local diagnostics = vim.diagnostic.get(0)
    if #diagnostics == 0 then return false end
    for _, d in ipairs(diagnostics) do
      if d.severity == vim.diagnostic.severity.ERROR then return false end
    end
    return true
  end
  if not vim.wait(30000, compiled, 20) then return fail("no findings after the mend") end
  reportDiagnostics("finding")
  finish(false)
end

-- Go to the label of the jump on line 10 (its "LOOP" at byte 8).
local function goToDefinition()
  vim.api.nvim_win_set_cursor(0, { 10, 8 })
  vim.lsp.buf.definition()
  if not vim.wait(30000, function() return vim.api.nvim_win_get_cursor(0)[1] ~= 10 end, 20) then
    return fail("no jump to the definition")
  end
  local cursor = vim.api.nvim_win_get_cursor(0)
  report("definition", cursor[1] .. ":" .. cursor[2])
  report("definition_text", vim.api.nvim_get_current_line():sub(cursor[2] + 1))
  fixMistakes()
end

-- Type "SetVma" on the empty line 11 and ask for omni completion; the menu's appearance, the
-- item taken and the end of insert mode each lead to the next step.
vim.opt.completeopt = "menuone,noinsert"
vim.api.nvim_create_autocmd("CompleteChanged", {
  once = true,
  callback = function()
    local info = vim.fn.complete_info({ "items", "selected" })
    for _, item in ipairs(info.items) do
      report("completion_item", item.word .. " | " .. item.menu)
    end
    -- The omni function's first answer (-2, the items still to come) ended a completion
    -- already, so the one that counts ends only from here on.
    vim.api.nvim_create_autocmd("CompleteDone", {
      once = true,
      callback = function()
        vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes("<Esc>", true, false, true), "n", false)
      end,
    })
    -- Take the first item: select it unless it is, then accept it.
    local keys = info.selected == 0 and "<C-y>" or "<C-n><C-y>"
    vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), "n", false)
  end,
})
vim.api.nvim_create_autocmd("InsertLeave", {
  once = true,
  callback = function()
    report("completed_line", vim.api.nvim_get_current_line())
    vim.schedule(goToDefinition)
  end,
})
vim.api.nvim_win_set_cursor(0, { 11, 0 })
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes("iSetVma<C-x><C-o>", true, false, true), "n", false)
