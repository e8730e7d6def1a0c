;;; emacs_session.el --- Emacs with eglot against zpp-lsp -*- lexical-binding: t -*-
;; Run by emacs_test.sh after the README's Emacs block, with TREE in the
;; environment. Opens src/main.c of the copy of the examples, as a user
;; does, so that the README's hook starts eglot; then checks eglot's hover
;; on a replaced name, that M-x zpp-output shows the lines zpp writes
;; (expected/main.p), and that a line typed above the first gives its
;; diagnostic in flymake. Exits 0 when every check holds, else 1 after a
;; line on standard error per failure.

(require 'cl-lib)

(defvar zpp-test-failures 0)

(defun zpp-test-fail (format-string &rest arguments)
  (setq zpp-test-failures (1+ zpp-test-failures))
  (message "FAIL: %s" (apply #'format format-string arguments)))

(defun zpp-test-wait (condition)
  "Waits up to 10 s for CONDITION to hold, handling the server's messages."
  (let ((deadline (+ (float-time) 10)) (held nil))
    (while (and (not (setq held (funcall condition))) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    held))

(defun zpp-test-run ()
  (find-file (expand-file-name "src/main.c" (getenv "TREE")))
  ;; eglot-ensure connects after the command that opened the file.
  (run-hooks 'post-command-hook)
  (unless (zpp-test-wait (lambda () (eglot-current-server)))
    (error "the README's set-up started no eglot server for src/main.c"))
  (let ((source (current-buffer)))
    ;; "static char buffer[BUFSIZE];" is line 6: BUFSIZE comes from config/settings.h, line 1.
    (goto-char (point-min))
    (forward-line 5)
    (search-forward "BUFSIZE")
    (backward-char 2)
    (let ((shown nil))
      (eglot-hover-eldoc-function (lambda (text &rest _) (setq shown text)))
      (unless (zpp-test-wait (lambda () (and shown (string-match-p "`?512`?" shown)
                                             (string-match-p "config/settings\\.h:1" shown))))
        (zpp-test-fail "the hover on BUFSIZE gave %S" shown)))

    (zpp-output)
    (let ((expected (with-temp-buffer
                      (insert-file-contents-literally (expand-file-name "expected/main.p" (getenv "TREE")))
                      (replace-string-in-region "\r\n" "\n" (point-min) (point-max))
                      (buffer-string)))
          (shown (with-current-buffer "*zpp output*" (buffer-string))))
      (unless (equal shown expected)
        (zpp-test-fail "M-x zpp-output showed %S, zpp writes %S" shown expected))
      (unless (get-buffer-window "*zpp output*")
        (zpp-test-fail "M-x zpp-output showed no window")))

    (with-current-buffer source
      (goto-char (point-min))
      (insert "$include \"missing.h\"\n")
      (eglot--signal-textDocument/didChange)
      (unless (zpp-test-wait
               (lambda ()
                 (cl-some (lambda (diagnostic)
                            ;; eglot puts the source in front: "zpp: cannot open missing.h".
                            (and (string-suffix-p "cannot open missing.h" (flymake-diagnostic-text diagnostic))
                                 (eq (flymake-diagnostic-type diagnostic) 'eglot-error)
                                 (= (line-number-at-pos (flymake-diagnostic-beg diagnostic)) 1)))
                          (flymake-diagnostics))))
        (zpp-test-fail "no diagnostic \"cannot open missing.h\" on line 1; flymake has %S"
                       (mapcar #'flymake-diagnostic-text (flymake-diagnostics)))))
    (eglot-shutdown (eglot-current-server))))

(condition-case fault
    (zpp-test-run)
  (error (zpp-test-fail "%s" (error-message-string fault))))
(kill-emacs (if (= zpp-test-failures 0) 0 1))
