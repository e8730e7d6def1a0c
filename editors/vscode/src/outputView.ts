// zpp: Show Output. The output is a read-only virtual document of the
// scheme zpp-output, named like the output zpp writes (main.c gives
// main.p), with the source's URI in its query. Its text is the server's
// zpp/output answer, asked again on each zpp/outputChanged for the source.
// From one of its lines, zpp: Go to Source (or Ctrl+click, through a
// definition provider) opens the source line the answer maps it to.
import * as vscode from 'vscode';
import type { LanguageClient } from 'vscode-languageclient/node';

export const outputScheme = 'zpp-output';
const refreshDelayMs = 200;

interface OutputAnswer {
  text: string | null;
  message: string | null;
  outputName: string;
  lines: ({ uri: string; line: number } | null)[];
}

export class OutputView implements vscode.TextDocumentContentProvider, vscode.DefinitionProvider {
  private readonly changed = new vscode.EventEmitter<vscode.Uri>();
  private readonly answers = new Map<string, OutputAnswer>(); // by output URI
  private readonly pending = new Map<string, NodeJS.Timeout>(); // refreshes due, by source URI
  readonly onDidChange = this.changed.event;

  constructor(private readonly client: () => LanguageClient | undefined) {}

  static outputUriOf(source: vscode.Uri): vscode.Uri {
    const outputPath = source.path.replace(/.$/, 'p');
    return vscode.Uri.from({ scheme: outputScheme, path: outputPath, query: source.toString() });
  }

  async provideTextDocumentContent(uri: vscode.Uri): Promise<string> {
    const client = this.client();
    if (!client) return 'zpp: the language server is not running';
    const source = vscode.Uri.parse(uri.query);
    try {
      const answer = await client.sendRequest<OutputAnswer>('zpp/output', {
        textDocument: { uri: client.code2ProtocolConverter.asUri(source) },
      });
      this.answers.set(uri.toString(), answer);
      return answer.text ?? `zpp writes no output for this source: ${answer.message}\n`;
    } catch (error) {
      this.answers.delete(uri.toString());
      return `zpp: ${error instanceof Error ? error.message : String(error)}\n`;
    }
  }

  // The server's zpp/outputChanged: every open view of that source is asked
  // again, once the notices of a burst of edits have stopped for a moment,
  // so that one refresh of a view is never overtaken by the next.
  outputChanged(protocolUri: string): void {
    const source = vscode.Uri.parse(protocolUri).toString();
    clearTimeout(this.pending.get(source));
    this.pending.set(source, setTimeout(() => {
      this.pending.delete(source);
      for (const document of vscode.workspace.textDocuments) {
        if (document.uri.scheme === outputScheme && vscode.Uri.parse(document.uri.query).toString() === source) {
          this.changed.fire(document.uri);
        }
      }
    }, refreshDelayMs));
  }

  // Every view is asked again, after the server was restarted.
  refreshAll(): void {
    for (const document of vscode.workspace.textDocuments) {
      if (document.uri.scheme === outputScheme) this.changed.fire(document.uri);
    }
  }

  sourceOf(uri: vscode.Uri, line: number): vscode.Location | undefined {
    const place = this.answers.get(uri.toString())?.lines[line];
    return place ? new vscode.Location(vscode.Uri.parse(place.uri), new vscode.Position(place.line, 0)) : undefined;
  }

  provideDefinition(document: vscode.TextDocument, position: vscode.Position): vscode.Location | undefined {
    return this.sourceOf(document.uri, position.line);
  }

  async show(source: vscode.TextDocument): Promise<void> {
    const document = await vscode.workspace.openTextDocument(OutputView.outputUriOf(source.uri));
    await vscode.window.showTextDocument(document, { viewColumn: vscode.ViewColumn.Beside, preview: false });
  }

  async goToSource(editor: vscode.TextEditor): Promise<void> {
    const place = this.sourceOf(editor.document.uri, editor.selection.active.line);
    if (!place) {
      void vscode.window.showInformationMessage('zpp: this line of the output comes from no source line');
      return;
    }
    const shown = vscode.window.visibleTextEditors.find((other) => other.document.uri.toString() === place.uri.toString());
    await vscode.window.showTextDocument(place.uri, {
      viewColumn: shown?.viewColumn ?? vscode.ViewColumn.One,
      selection: place.range,
    });
  }
}
