// Where zpp is used: the workspace folders that hold a zpp_flags.txt or a
// zpp_commands.json, or whose settings name zpp sources in zpp.files. Only
// their sources are given to the server; zpp's own outputs (*.p) never are.
import * as vscode from 'vscode';

const runFiles = '**/{zpp_flags.txt,zpp_commands.json}';

export interface ZppFolder {
  folder: vscode.WorkspaceFolder;
  byRunFile: boolean; // a zpp_flags.txt or zpp_commands.json is in it
  files: string[]; // the zpp.files patterns of the folder
}

export async function findZppFolders(): Promise<ZppFolder[]> {
  const found: ZppFolder[] = [];
  for (const folder of vscode.workspace.workspaceFolders ?? []) {
    const files = vscode.workspace.getConfiguration('zpp', folder.uri).get<string[]>('files', []);
    const runFileUris = await vscode.workspace.findFiles(
      new vscode.RelativePattern(folder, runFiles), '**/node_modules/**', 1);
    if (runFileUris.length > 0 || files.length > 0) {
      found.push({ folder, byRunFile: runFileUris.length > 0, files });
    }
  }
  return found;
}

// Returns the documents the server is given: C and C++ sources of a folder
// with a run file (any name but one ending in 'p'), and what zpp.files names.
export function selectorOf(folders: ZppFolder[]): vscode.DocumentFilter[] {
  const selector: vscode.DocumentFilter[] = [];
  for (const { folder, byRunFile, files } of folders) {
    if (byRunFile) {
      for (const language of ['c', 'cpp']) {
        selector.push({ scheme: 'file', language, pattern: new vscode.RelativePattern(folder, '**/*[!p]') });
      }
    }
    for (const pattern of files) {
      selector.push({ scheme: 'file', pattern: new vscode.RelativePattern(folder, pattern) });
    }
  }
  return selector;
}

// Whether a document is one of zpp's outputs, which is never a source.
export function isZppOutput(document: vscode.TextDocument): boolean {
  return document.uri.path.endsWith('.p');
}

export function watchRunFiles(): vscode.FileSystemWatcher {
  return vscode.workspace.createFileSystemWatcher(runFiles, false, true, false);
}
