; Instructions whose translation is easy to get wrong, in an endless loop,
; for the lockstep test of the translated run function against the
; interpreter: indirect jumps through I/O and across the window's edge,
; decimal arithmetic, page crossings and wraps, read-modify-writes of I/O
; registers, the Rockwell bit instructions, a return into RAM, undefined
; opcodes and an idle loop.
        .setcpu "65C02"

        .code
reset:  ldx #$FF
        txs
        lda #$FE                ; rank 1 selected: the sensor port reads it
        sta $2800
        lda #$80                ; key row 1
        sta $3407
boucle: inc $20
        ; JMP (abs) with its pointer in the sensor port: both bytes read there
        lda $20
        and #$03
        bne :+
        jmp ($3000)
:       ; pointer across the window's edge: low byte in RAM, high from 0x2000
        lda #$80
        sta $1FFF
        lda $20
        cmp #$41
        bne :+
        jmp ($1FFF)
:       ; pointer split across 0xFFFF (ROM) and 0x0000 (RAM): 0x8181
        lda #$81
        sta $00
        lda $20
        cmp #$42
        bne :+
        jmp ($FFFF)
:       ; decimal mode
        sed
        lda $21
        clc
        adc #$58
        sta $21
        sbc #$13
        sta $22
        lda #$99
        adc $22
        cld
        ; page crossings and wraps
        ldx #$10
        lda $02F0, x
        ldx #$20
        lda $FFF0, x
        lda #$F0
        sta $30
        lda #$1F
        sta $31
        ldy #$20
        lda ($30), y            ; 0x2010: the LCD block reads 0xFF
        lda #$FF
        sta $31
        lda $22
        sta ($30), y            ; 0xFFF0 + 0x20 = 0x0010
        lda $FF
        ldy #$03
        lda ($FF), y            ; pointer high byte from 0x0000
        ; read-modify-writes on I/O registers
        inc $3407
        asl $2000
        dec $2400
        lsr $2800
        lda #$FE
        sta $2800
        ldx #$07
        lda $20
        sta $3400, x
        lda #$80
        sta $3407
        ; Rockwell bit instructions, TSB, TRB, BIT #imm
        smb3 $23
        bbs3 $23, :+
        dec $29
:       rmb3 $23
        bbr3 $23, :+
        dec $29
:       lda #$0C
        tsb $24
        trb $25
        bit #$40
        ; (zp,X), (zp), zp,Y
        ldx #$02
        lda ($2E, x)
        lda ($30)
        ldy #$04
        ldx $40, y
        stx $41, y
        ; key port indexed
        ldy #$05
        lda $2C00, y
        cmp $4000, y
        ; JMP (abs,X) through a table
        lda $20
        and #$02
        tax
        jmp (table, x)
suite:  ; a return into RAM: RTS to 0x01FF + 1 runs code in page 2
        lda #$4C                ; JMP retour at 0x0200
        sta $0200
        lda #<retour
        sta $0201
        lda #>retour
        sta $0202
        lda #$01
        pha
        lda #$FF
        pha
        rts                     ; to 0x0200
retour: .byte $03, $0B, $CB, $DB, $42, $00, $5C, $00, $00   ; undefined opcodes run as no-ops
        lda $20
        cmp #$80
        bne :+
ici:    jmp ici                 ; idle: the NMI sends it back to the loop
:       jmp boucle

; Three NMIs into the idle loop, the handler rewrites its return address.
nmi:    inc $10
        lda $20
        cmp #$80
        bne :+
        inc $27
        lda $27
        cmp #3
        bne :+
        stz $27
        inc $20
        tsx
        lda #<boucle
        sta $0102, x
        lda #>boucle
        sta $0103, x
:       rti

table:  .word suite, suite

        .segment "CIBLE"        ; 0x8080: JMP ($3000) with 0x7F on rank 1
cible:  inc $26
        jmp boucle

        .segment "GLISSE"       ; 0x8100-0x81FF: JMP ($FFFF) lands inside
glisse: .res 253, $EA
        jmp boucle

        .segment "HAUT"         ; 0xFF80: JMP ($1FFF), high byte from 0x2000
haut:   inc $28
        jmp boucle

        .segment "VECTORS"
        .word nmi, reset, glisse + $50
